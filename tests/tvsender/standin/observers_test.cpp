/*
 * Checks when Observers calls back and when it stops. add() returns a token that keeps the
 * callback registered, notify() runs the registered callbacks with the subject, and resetting the
 * token ends the registration. One test follows this on a single thread, the other drops tokens
 * while a second thread notifies.
 */
#include "tvsender/standin/observers.h"

#include <gtest/gtest.h>

#include <thread>

namespace tvsender::standin {
namespace {

struct Subject {
  int value = 0;
};

TEST(Observers, InitialRunsAtOnceAndDroppingTheTokenEnds) {
  Observers<Subject> observers;
  auto subject = std::make_shared<Subject>();
  std::vector<std::string> seen;
  // With kObserveInitial the callback runs inside add() itself; the one added with 0 below waits
  // for the first notify().
  auto initial = observers.add(platform::kObserveNew | platform::kObserveInitial,
                               [&](const std::shared_ptr<Subject>& s) { seen.push_back("initial " + std::to_string(s->value)); },
                               subject);
  auto plain = observers.add(0, [&](const std::shared_ptr<Subject>& s) { seen.push_back("plain " + std::to_string(s->value)); },
                             subject);
  EXPECT_EQ(seen, std::vector<std::string>{"initial 0"});
  subject->value = 1;
  observers.notify(subject);
  EXPECT_EQ(seen, (std::vector<std::string>{"initial 0", "initial 1", "plain 1"}));
  initial.reset();
  subject->value = 2;
  observers.notify(subject);
  EXPECT_EQ(seen.back(), "plain 2");
  EXPECT_EQ(seen.size(), 4u);
  plain.reset();
  observers.notify(subject);
  EXPECT_EQ(seen.size(), 4u);
}

// Tokens dropped on one thread while another notifies: no call after the drop returns
// has any effect on freed state, and the sanitizers see no race.
TEST(ObserversThreadsTest, DroppingWhileAnotherThreadNotifies) {
  Observers<Subject> observers;
  auto subject = std::make_shared<Subject>();
  std::atomic<bool> stop{false};
  std::thread notifier([&] {
    while (!stop) observers.notify(subject);
  });
  for (int i = 0; i < 2000; ++i) {
    // The callback holds its own reference to the counter, so a call under way on the notifier
    // thread still has a live counter when this round ends.
    auto counter = std::make_shared<std::atomic<int>>(0);
    auto token = observers.add(0, [counter](const std::shared_ptr<Subject>&) { ++*counter; }, subject);
    token.reset();
  }
  // The notifier uses observers and subject by reference, so it is stopped and joined before they
  // go out of scope.
  stop = true;
  notifier.join();
  SUCCEED();
}

}  // namespace
}  // namespace tvsender::standin
