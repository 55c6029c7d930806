// The card clock's arithmetic on its own, built in: the steady part exact to the
// nanosecond, the inverse that waits use, the wander's sine, and the shared time zero of a
// named reference.
#include "cardsim/card_clock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "cardsim/clock_reference.h"

namespace cardsim_test {
namespace {

using cardsim::CardClock;
using cardsim::ClockParams;
using cardsim::kPptPerPpm;

constexpr int64_t kSecond = 1'000'000'000;
constexpr int64_t kEpoch = 5'000 * kSecond;  // a host that has been up a while

ClockParams steady(double ppm) {
  return ClockParams{kEpoch, std::llround(ppm * kPptPerPpm), 0, 0};
}

TEST(CardClockTest, TheSteadyOffsetIsExactToTheNanosecond) {
  struct Case {
    double ppm;
    int64_t hostSinceEpoch;
    int64_t card;
  };
  const Case cases[] = {
      {1000, kSecond, kSecond + 1'000'000},
      {-1000, kSecond, kSecond - 1'000'000},
      {37.5, 1000 * kSecond, 1000 * kSecond + 37'500'000},
      {-2000, 3600 * kSecond, 3600 * kSecond - 7'200'000'000},
      {1000, 999, 999},        // 0.999 ns ahead: not yet a whole one
      {1000, 1000, 1001},
      {-1000, 999, 998},       // rounded down, not toward zero
      {0.001, 86400 * kSecond, 86400 * kSecond + 86'400},
      {1000, -kSecond, -kSecond - 1'000'000},  // before the epoch
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ppm) + " ppm at " + std::to_string(c.hostSinceEpoch));
    const CardClock clock(steady(c.ppm));
    EXPECT_EQ(clock.cardNsAt(kEpoch + c.hostSinceEpoch), c.card);
  }
}

TEST(CardClockTest, TheHostsClockIsCardTime) {
  const CardClock host;
  EXPECT_TRUE(host.isHost());
  for (int64_t t : {int64_t{0}, int64_t{123456789}, 9'000'000 * kSecond}) {
    EXPECT_EQ(host.cardNsAt(t), t);
    EXPECT_EQ(host.hostNsAt(t), t);
    EXPECT_EQ(host.rateAt(t), 1.0);
  }
}

TEST(CardClockTest, TheInverseIsTheEarliestHostTimeAtWhichCardTimeIsReached) {
  const ClockParams clocks[] = {
      steady(1000),
      steady(-1000),
      steady(37.5),
      {kEpoch, -12 * kPptPerPpm, 10 * kPptPerPpm, 600 * kSecond},
      {kEpoch, 2000 * kPptPerPpm, 2000 * kPptPerPpm, kSecond},  // the fastest swing allowed
      {kEpoch, -2000 * kPptPerPpm, 2000 * kPptPerPpm, 3 * kSecond},
  };
  std::mt19937_64 random(7);
  for (const ClockParams& p : clocks) {
    SCOPED_TRACE(std::to_string(p.steadyPpt) + " ppt, wander " + std::to_string(p.wanderPpt));
    const CardClock clock(p);
    for (int i = 0; i < 2000; ++i) {
      const int64_t card = static_cast<int64_t>(random() % (100'000 * static_cast<uint64_t>(kSecond)));
      const int64_t host = clock.hostNsAt(card);
      ASSERT_GE(clock.cardNsAt(host), card) << card;
      ASSERT_LT(clock.cardNsAt(host - 1), card) << card;
      // And the other way round: a host time's card time is reached no later than it.
      const int64_t h = kEpoch + static_cast<int64_t>(random() % (100'000 * static_cast<uint64_t>(kSecond)));
      ASSERT_LE(clock.hostNsAt(clock.cardNsAt(h)), h);
    }
    // Card time never steps back, nanosecond by nanosecond, across a stretch.
    int64_t last = clock.cardNsAt(kEpoch + 77 * kSecond);
    for (int64_t h = kEpoch + 77 * kSecond + 1; h < kEpoch + 77 * kSecond + 200'000; ++h) {
      const int64_t now = clock.cardNsAt(h);
      ASSERT_GE(now, last) << h;
      ASSERT_LE(now - last, 2) << h;  // a rate near 1: never more than two at once
      last = now;
    }
  }
}

TEST(CardClockTest, TheWanderFollowsItsSine) {
  // -12 ppm steady, 10 ppm of wander over 600 s: the rate offset is -12 + 10 sin(2 pi t / 600).
  const int64_t period = 600 * kSecond;
  const CardClock clock({kEpoch, -12 * kPptPerPpm, 10 * kPptPerPpm, period});
  for (int quarter = 0; quarter < 4; ++quarter) {
    SCOPED_TRACE(quarter);
    const int64_t t = kEpoch + quarter * period / 4;
    const double sine[] = {0, 1, 0, -1};
    const double wantPpm = -12 + 10 * sine[quarter];
    EXPECT_NEAR((clock.rateAt(t) - 1) * 1e6, wantPpm, 1e-9);
    // Measured from card time over 20 ms either side: the slope is the rate.
    const int64_t span = 20'000'000;
    const double slope =
        static_cast<double>(clock.cardNsAt(t + span) - clock.cardNsAt(t - span)) / (2.0 * span);
    EXPECT_NEAR((slope - 1) * 1e6, wantPpm, 0.1);
  }
  // Over whole periods the wander adds up to nothing: only the steady part is left.
  for (int64_t n : {1, 2, 7}) {
    EXPECT_NEAR(clock.cardNsAt(kEpoch + n * period), n * period - n * period * 12 / 1'000'000, 1);
  }
  // Half a period in, it has added its most: A P / pi.
  const double most = 10e-6 * static_cast<double>(period) / 3.14159265358979;
  EXPECT_NEAR(static_cast<double>(clock.cardNsAt(kEpoch + period / 2)),
              static_cast<double>(period / 2 - period / 2 * 12 / 1'000'000) + most, 1);
}

class ReferenceEpochTest : public ::testing::Test {
 protected:
  void TearDown() override { std::remove(cardsim::referencePath(name).c_str()); }
  const std::string name = "clock-test-" + std::to_string(::getpid());
};

TEST_F(ReferenceEpochTest, TheFirstUserSetsTheTimeZeroAndEveryLaterOneReadsIt) {
  std::string error;
  EXPECT_EQ(cardsim::referenceEpoch(name, 1234567, &error), 1234567) << error;
  EXPECT_EQ(cardsim::referenceEpoch(name, 9999999, &error), 1234567) << error;
  std::ifstream file(cardsim::referencePath(name));
  std::string text;
  std::getline(file, text);
  EXPECT_EQ(text, "1234567");
}

TEST_F(ReferenceEpochTest, AFileLeftByAnotherProcessIsUsedAndAForeignOneRefused) {
  std::ofstream(cardsim::referencePath(name)) << "42\n";
  std::string error;
  EXPECT_EQ(cardsim::referenceEpoch(name, 1000, &error), 42);
  std::ofstream(cardsim::referencePath(name), std::ios::trunc) << "not a time\n";
  EXPECT_EQ(cardsim::referenceEpoch(name, 1000, &error), std::nullopt);
  EXPECT_EQ(error, "reference " + name + ": " + cardsim::referencePath(name) +
                       " holds no time; remove it");
}

}  // namespace
}  // namespace cardsim_test
