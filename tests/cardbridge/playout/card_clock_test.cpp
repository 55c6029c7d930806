// The card's clock as the bridge measures it: the lower-envelope fit through late-only
// readings, the card clock from its stream time or, failing that, its completions, and the
// clock line that tells the host.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "cardbridge/playout/card_clock.h"
#include "cardbridge/playout/clock_fit.h"
#include "cardbridge/playout/clock_line.h"

namespace cardbridge {

namespace {

constexpr int64_t kMs = 1'000'000;

// Readings of a clock 100 ppm off x, each up to 200 us late and now and then very late (a
// preempted reader): the fit finds the rate to under a ppm, and the line through the
// earliest readings.
TEST(ClockFitTest, FindsTheRateThroughLateReadings) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int64_t> late(0, kMs / 5);
  ClockFit fit(1.0, 250 * kMs, 40);
  EXPECT_EQ(fit.slope(), 1.0) << "nominal before two buckets";
  EXPECT_EQ(fit.yAt(5, -1.0), -1.0) << "nothing known before a reading";
  const double slope = 1 + 100e-6;
  for (int64_t x = 0; x < 12'000 * kMs; x += 10 * kMs) {
    int64_t y = 3'000'000 + static_cast<int64_t>(static_cast<double>(x) * slope) + late(random);
    if (x % (997 * kMs) == 0) y += 400 * kMs;
    fit.observe(x, y);
  }
  EXPECT_EQ(fit.buckets(), 40u);
  EXPECT_NEAR(fit.slope(), slope, 1e-6);
  const int64_t x = 11'000 * kMs;
  EXPECT_NEAR(fit.yAt(x, 0), 3'000'000 + static_cast<double>(x) * slope, 0.2 * kMs);
  EXPECT_NEAR(fit.xAt(fit.yAt(x, 0), 0), static_cast<double>(x), 1.0);
  fit.reset();
  EXPECT_EQ(fit.buckets(), 0u);
  EXPECT_EQ(fit.slope(), 1.0);
}

// A rate that wanders by 20 ppm over a few minutes is followed within a few ppm: the fit
// sees only its last ten seconds, so it lags the wander by five.
TEST(ClockFitTest, FollowsAWanderingRate) {
  ClockFit fit(1.0, 250 * kMs, 40);
  double y = 0;
  const double periodNs = 180e9;
  for (int64_t x = 0; x < 600'000 * kMs; x += 10 * kMs) {
    const double rate = 1 + 20e-6 * std::sin(2 * M_PI * static_cast<double>(x) / periodNs);
    y += 10.0 * kMs * rate;
    fit.observe(x, static_cast<int64_t>(y));
    if (x > 20'000 * kMs && x % (5'000 * kMs) == 0) {
      ASSERT_NEAR(fit.slope(), rate, 4e-6) << x / kMs << " ms";
    }
  }
}

// The card's stream time, read against the host's clock: settled within its settle span,
// its rate and the place of a frame on the host's clock. Before any reading the timeline
// is the host's from the start.
TEST(CardClockTest, MeasuresTheCardByItsStreamTime) {
  const double ppm = 37.5;
  CardClock clock(1e9 / 60);
  clock.startsAt(5'000 * kMs);
  EXPECT_EQ(clock.hostNsAt(1e9), 6'000 * kMs);
  EXPECT_FALSE(clock.settled());
  std::mt19937 random(3);
  std::uniform_int_distribution<int64_t> late(0, 100'000);
  for (int64_t host = 5'000 * kMs; host < 12'000 * kMs; host += 10 * kMs) {
    const auto card = static_cast<int64_t>(static_cast<double>(host - 5'000 * kMs) * (1 + ppm * 1e-6));
    clock.streamTime(card, host + late(random));
    if (host < 8'000 * kMs) {
      EXPECT_FALSE(clock.settled()) << host / kMs;
    }
  }
  EXPECT_TRUE(clock.settled());
  EXPECT_FALSE(clock.byCompletions());
  EXPECT_NEAR(clock.ppm(), ppm, 1.0);
  const double card = 6e9;
  EXPECT_NEAR(static_cast<double>(clock.hostNsAt(card)), 5e9 + card / (1 + ppm * 1e-6), 0.1 * kMs);
  EXPECT_NEAR(clock.cardNsAt(clock.hostNsAt(card)), card, 1000);
}

// A driver whose clock calls fail: completions, up to a callback's delay late, measure the
// card once they span their settle time (a minute's fit), not before.
TEST(CardClockTest, FallsBackToCompletionsWithAWiderFilter) {
  const double ppm = -120;
  const double periodNs = 1e9 * 1001 / 60000;
  CardClock clock(periodNs);
  clock.startsAt(0);
  std::mt19937 random(11);
  std::uniform_int_distribution<int64_t> late(0, 4 * kMs);
  int64_t k = 0;
  for (; static_cast<double>(k) * periodNs < 19e9; ++k) {
    clock.completion(static_cast<int64_t>(static_cast<double>(k) * periodNs / (1 + ppm * 1e-6)) + late(random));
  }
  EXPECT_FALSE(clock.settled());
  EXPECT_EQ(clock.rate(), 1.0) << "not used before it settles";
  for (; static_cast<double>(k) * periodNs < 70e9; ++k) {
    clock.completion(static_cast<int64_t>(static_cast<double>(k) * periodNs / (1 + ppm * 1e-6)) + late(random));
  }
  EXPECT_TRUE(clock.settled());
  EXPECT_TRUE(clock.byCompletions());
  EXPECT_NEAR(clock.ppm(), ppm, 2.0);
}

TEST(ClockLineTest, Texts) {
  struct Case {
    ClockReading reading;
    const char* line;
  };
  const Case cases[] = {
      {{true, 370, Reference::None, 0, 0, 0},
       R"({"state":"clock","ppm":37.0,"reference":"none","silence":0,"cut":0,"unshown":0})"},
      {{true, -10004, Reference::Locked, 480, 96, 3},
       R"({"state":"clock","ppm":-1000.4,"reference":"locked","silence":480,"cut":96,"unshown":3})"},
      {{true, -3, Reference::Unlocked, 0, 0, 0},
       R"({"state":"clock","ppm":-0.3,"reference":"unlocked","silence":0,"cut":0,"unshown":0})"},
      {{true, 0, Reference::None, 0, 0, 0},
       R"({"state":"clock","ppm":0.0,"reference":"none","silence":0,"cut":0,"unshown":0})"},
  };
  for (const Case& c : cases) EXPECT_EQ(clockLine(c.reading), c.line);
  EXPECT_EQ(referenceOf(std::nullopt), Reference::None);
  EXPECT_EQ(referenceOf(1u << 0), Reference::None);
  EXPECT_EQ(referenceOf(1u << 1), Reference::Locked);
  EXPECT_EQ(referenceOf(0u), Reference::Unlocked);
}

// Once settled, then when it moves (half a ppm, or any count), at most once a tick, and at
// least every ten seconds.
TEST(ClockLineTest, WhenTheLineIsDue) {
  ClockLines lines;
  ClockReading r{false, 370, Reference::None, 0, 0, 0};
  EXPECT_FALSE(lines.due(r, 1000)) << "not before the clock is measured";
  r.settled = true;
  EXPECT_TRUE(lines.due(r, 2000));
  EXPECT_FALSE(lines.due(r, 3000));
  r.ppmTenths = 374;
  EXPECT_FALSE(lines.due(r, 4000)) << "the measurement's own noise";
  r.ppmTenths = 375;
  EXPECT_TRUE(lines.due(r, 5000));
  r.silence = 480;
  EXPECT_TRUE(lines.due(r, 6000));
  EXPECT_FALSE(lines.due(r, 15999));
  EXPECT_TRUE(lines.due(r, 16000)) << "at least every ten seconds";
}

}  // namespace

}  // namespace cardbridge
