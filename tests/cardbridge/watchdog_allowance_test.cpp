// What the watchdogs may hold against the card: a late wake (the process did not run) and
// life seen another way start the card's allowance again; an ordinary wake changes nothing.
#include "cardbridge/watchdog_allowance.h"

#include <gtest/gtest.h>

namespace cardbridge {

namespace {

constexpr int64_t kTick = 500'000'000;
constexpr int64_t kSecond = 1'000'000'000;

TEST(WatchdogAllowanceTest, OnlyAWakeMoreThanASecondLateStartsTheAllowanceAgain) {
  struct Case {
    const char* what;
    int64_t lateNs;  // past the tick asked for
    bool restarts;
  };
  const Case cases[] = {
      {"on time", 0, false},
      {"a busy machine's lateness", 300'000'000, false},
      {"exactly the lateness allowed", WatchdogAllowance::kLateWakeNs, false},
      {"just past it", WatchdogAllowance::kLateWakeNs + 1, true},
      {"a five-second freeze", 5 * kSecond, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WatchdogAllowance allowance;
    const int64_t slept = 100 * kSecond;
    const int64_t woke = slept + kTick + c.lateNs;
    const int64_t lastLife = slept - kSecond;
    EXPECT_EQ(allowance.woke(slept, kTick, woke), c.restarts);
    EXPECT_EQ(allowance.silentSince(lastLife), c.restarts ? woke : lastLife);
  }
}

TEST(WatchdogAllowanceTest, TheCardsOwnLaterLifeStillCounts) {
  WatchdogAllowance allowance;
  allowance.restartAt(50 * kSecond);
  EXPECT_EQ(allowance.silentSince(40 * kSecond), 50 * kSecond);
  EXPECT_EQ(allowance.silentSince(60 * kSecond), 60 * kSecond);
  // An earlier restart never takes back a later one.
  allowance.restartAt(45 * kSecond);
  EXPECT_EQ(allowance.silentSince(40 * kSecond), 50 * kSecond);
  // Before any restart the card's own sign is all there is, however old.
  EXPECT_EQ(WatchdogAllowance().silentSince(0), 0);
}

}  // namespace

}  // namespace cardbridge
