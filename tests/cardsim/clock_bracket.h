// A simulated card's clock read next to the host's monotonic clock, for tests that judge a
// card's rate without wall-clock deadlines: the card time is a function of the host time at
// the instant of the call, so a reading taken between two host readings bounds it exactly,
// however busy the machine is.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/cardsim/input_recorder.h"

namespace cardsim_test {

// A card time read at some host instant within [before, after].
struct Bracketed {
  int64_t before = 0;
  int64_t value = 0;
  int64_t after = 0;
};

// The tightest of a few readings by `read` (which gives the card time, or false).
template <class Read>
Bracketed bracketed(Read read) {
  Bracketed best{0, 0, INT64_MAX};
  for (int i = 0; i < 200; ++i) {
    Bracketed b;
    b.before = steadyNs();
    const bool ok = read(&b.value);
    b.after = steadyNs();
    EXPECT_TRUE(ok) << "the clock call failed";
    if (!ok) return best;
    if (b.after - b.before < best.after - best.before) best = b;
  }
  return best;
}

// Whether card time went from `a` to `b` as a clock `ppm` off the host's can: the host
// time between the readings bounds the card time between them (to `slackNs` of rounding).
inline ::testing::AssertionResult ranAt(double ppm, const Bracketed& a, const Bracketed& b,
                                        int64_t slackNs = 2) {
  const double rate = 1 + ppm * 1e-6;
  const double least = static_cast<double>(b.before - a.after) * rate - static_cast<double>(slackNs);
  const double most = static_cast<double>(b.after - a.before) * rate + static_cast<double>(slackNs);
  const double moved = static_cast<double>(b.value - a.value);
  if (moved >= least && moved <= most) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "card time moved " << moved << " ns; at " << ppm << " ppm the host's "
         << (b.before - a.after) << " to " << (b.after - a.before) << " ns allow " << least
         << " to " << most;
}

}  // namespace cardsim_test
