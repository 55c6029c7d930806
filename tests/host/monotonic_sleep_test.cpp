// Sleeping to a moment of the monotonic clock, whichever side this binary was built with.
#include "host/monotonic_sleep.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <thread>

namespace host {

namespace {

constexpr uint64_t kMs = 1000000;

uint64_t clockNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

TEST(MonotonicSleepTest, ReadsTheMonotonicClock) {
  const uint64_t before = clockNow();
  const uint64_t now = monotonicNowNs();
  EXPECT_GE(now, before);
  EXPECT_LE(now, clockNow());
}

TEST(MonotonicSleepTest, ReturnsNoEarlierThanTheMoment) {
  for (const uint64_t wait : {uint64_t{1}, 3 * kMs, 30 * kMs}) {
    const uint64_t at = monotonicNowNs() + wait;
    sleepUntilMonotonic(at);
    EXPECT_GE(clockNow(), at) << wait;
  }
}

TEST(MonotonicSleepTest, APastMomentReturnsAtOnce) {
  const uint64_t before = clockNow();
  sleepUntilMonotonic(0);
  sleepUntilMonotonic(before - 1);
  // Generous: a busy machine may stall any thread for a while.
  EXPECT_LT(clockNow() - before, 500 * kMs);
}

void ignore(int) {}

// A signal that interrupts the sleep (its handler installed without SA_RESTART) only
// sleeps again to the same moment.
TEST(MonotonicSleepThreadsTest, ASignalDoesNotCutTheSleepShort) {
  struct sigaction quiet {}, old {};
  quiet.sa_handler = ignore;
  ASSERT_EQ(::sigaction(SIGUSR1, &quiet, &old), 0);
  const pthread_t sleeper = ::pthread_self();
  const uint64_t at = monotonicNowNs() + 80 * kMs;
  std::thread poker([sleeper] {
    for (int i = 0; i < 4; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ::pthread_kill(sleeper, SIGUSR1);
    }
  });
  sleepUntilMonotonic(at);
  EXPECT_GE(clockNow(), at);
  poker.join();
  ::sigaction(SIGUSR1, &old, nullptr);
}

}  // namespace

}  // namespace host
