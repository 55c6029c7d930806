// The lock wrappers hand the standard mutex back and forth correctly: a wait gives the
// mutex up while it waits and holds it again when it returns, a scoped lock given up early
// is free for others and is not given up a second time. A mistake shows as a failed check,
// a hang (the other thread never gets the mutex) or, under ThreadSanitizer, as an unlock
// of a mutex nobody holds.
#include "base/mutex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Whether someone holds `mu`, asked from a thread of its own.
bool held(base::Mutex& mu) {
  bool free = false;
  std::thread([&] {
    if (mu.try_lock()) {
      mu.unlock();
      free = true;
    }
  }).join();
  return !free;
}

struct Flag {
  base::Mutex mu;
  base::CondVar changed;
  bool up GUARDED_BY(mu) = false;

  void raise() EXCLUDES(mu) {
    base::MutexLock lock(mu);  // hangs if the waiter kept the mutex while waiting
    up = true;
    changed.notifyAll();
  }
};

TEST(MutexThreadsTest, WaitGivesTheMutexUpAndHoldsItAgainOnReturn) {
  Flag flag;
  bool heldAfterWait = false;
  std::thread waiter([&] {
    base::MutexLock lock(flag.mu);
    while (!flag.up) flag.changed.wait(flag.mu);
    heldAfterWait = held(flag.mu);
  });
  flag.raise();
  waiter.join();
  EXPECT_TRUE(heldAfterWait);
  EXPECT_FALSE(held(flag.mu));
}

TEST(MutexThreadsTest, WaitUntilAPassedDeadlineTimesOutStillHoldingTheMutex) {
  Flag flag;
  {
    base::MutexLock lock(flag.mu);
    const auto passed = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    EXPECT_EQ(flag.changed.waitUntil(flag.mu, passed), std::cv_status::timeout);
    EXPECT_TRUE(held(flag.mu));
  }
  EXPECT_FALSE(held(flag.mu));
}

TEST(MutexThreadsTest, ALockGivenUpEarlyIsFreeForOthersAndNotGivenUpAgain) {
  Flag flag;
  {
    base::MutexLock lock(flag.mu);
    lock.unlock();
    EXPECT_FALSE(held(flag.mu));
    flag.raise();
    lock.lock();
    EXPECT_TRUE(held(flag.mu));
    EXPECT_TRUE(flag.up);
    lock.unlock();
  }  // the destructor must not unlock a second time
  EXPECT_FALSE(held(flag.mu));
  flag.raise();
}

}  // namespace
