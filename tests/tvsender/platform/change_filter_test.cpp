/*
 * Drives the filter through a small subject that holds a value and logs what is reported for it.
 * Each test sets the value, announces it through changed() or initial(), and compares the whole
 * log, so a repeated report fails as surely as a lost one. The last test announces from several
 * threads at once.
 */
#include "tvsender/platform/change_filter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tvsender::platform {
namespace {

// A property and the values reported for it.
struct Subject {
  std::atomic<bool> value{false};
  std::vector<bool> reports;
  // The lambdas capture `this`, so a Subject has to stay where it was built. `reports` has no lock
  // of its own; with several threads, the log relies on the filter letting one report through.
  ChangeFilter filter{[this] { return value.load(); }, [this] { reports.push_back(value.load()); }};
};

TEST(ChangeFilter, ReportsEachChangeOnceHoweverOftenItIsAnnounced) {
  // Each step sets the value (or leaves it) and announces it `notices` times.
  struct Step {
    bool value;
    int notices;
  };
  struct Case {
    bool initialValue;
    std::vector<Step> steps;
    std::vector<bool> expected;  // the initial report first
    const char* what;
  };
  // Announcements count against the value last reported, not the value last set. In the final row
  // false is never announced, so the next notice finds true again and adds nothing.
  const Case cases[] = {
      {false, {}, {false}, "initial only"},
      {true, {}, {true}, "initial true"},
      {false, {{true, 2}}, {false, true}, "one change, two channels"},
      {false, {{true, 1}, {false, 2}, {true, 2}}, {false, true, false, true}, "changes back and forth"},
      {false, {{false, 3}}, {false}, "notices without a change"},
      {true, {{true, 1}, {false, 0}, {true, 1}}, {true}, "a flip and back between notices"},
  };
  for (const Case& c : cases) {
    Subject s;
    s.value = c.initialValue;
    s.filter.initial();
    for (const Step& step : c.steps) {
      s.value = step.value;
      for (int i = 0; i < step.notices; ++i) s.filter.changed();
    }
    EXPECT_EQ(s.reports, c.expected) << c.what;
  }
}

// A change may come through one channel between registering and the initial report: the
// host still hears of the value once.
TEST(ChangeFilter, AChangeBeforeTheInitialReportIsReportedOnce) {
  struct Case {
    bool valueAtChange;
    bool valueAtInitial;
    std::vector<bool> expected;
    const char* what;
  };
  const Case cases[] = {
      {true, true, {true}, "the change, then the initial report of the same value"},
      {true, false, {true, false}, "the value moved on before the initial report"},
  };
  for (const Case& c : cases) {
    Subject s;
    s.value = c.valueAtChange;
    s.filter.changed();
    s.value = c.valueAtInitial;
    s.filter.initial();
    // The second call must add nothing, since its value has already been reported.
    s.filter.initial();
    EXPECT_EQ(s.reports, c.expected) << c.what;
  }
}

TEST(ChangeFilter, StopEndsReports) {
  Subject s;
  s.filter.initial();
  EXPECT_EQ(s.reports, (std::vector<bool>{false}));
  s.filter.stop();
  s.value = true;
  s.filter.changed();
  // After stop() even the initial report stays silent, although the value now differs from the one
  // reported.
  s.filter.initial();
  EXPECT_EQ(s.reports, (std::vector<bool>{false}));
}

TEST(ChangeFilterThreadsTest, NoticesFromManyThreadsGiveOneReport) {
  for (int round = 0; round < 50; ++round) {
    Subject s;
    s.filter.initial();
    // Set before the threads start, so all four see true and exactly one of them may report it.
    s.value = true;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back([&s] { s.filter.changed(); });
    for (auto& thread : threads) thread.join();
    ASSERT_EQ(s.reports, (std::vector<bool>{false, true})) << "round " << round;
  }
}

}  // namespace
}  // namespace tvsender::platform
