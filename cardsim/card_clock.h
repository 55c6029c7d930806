// A simulated card's clock: how card time (nanoseconds since the card's epoch) follows the
// host's monotonic clock when the card runs on an oscillator of its own, off the host's by
// a steady offset with an optional slow sinusoidal wander, or on a reference that is such a
// clock.
//
// Promises: card time is the integral, over host time t since the epoch, of the rate
// 1 + (steady + wander x sin(2 pi t / period)) x 10^-12 (offsets in parts per 10^12), in
// whole nanoseconds rounded down; without wander it is exact integer arithmetic. It never
// decreases as host time goes on, and hostNsAt is its inverse: the earliest host time at
// which card time has reached a value. The default clock is the host's own (card time ==
// host time, epoch 0). Offsets are kept within kMaxOffsetPpm each, so the rate stays
// positive. Immutable: safe from any thread.
#pragma once

#include <cstdint>

namespace cardsim {

constexpr int64_t kPptPerPpm = 1'000'000;  // parts per 10^12 in one part per million
constexpr double kMaxOffsetPpm = 2000;     // for the steady offset and for the wander

// Everything that makes a clock, in integers, so that it travels between processes as is.
struct ClockParams {
  int64_t epochNs = 0;         // host monotonic time at which card time is 0
  int64_t steadyPpt = 0;       // steady rate offset, parts per 10^12; positive runs fast
  int64_t wanderPpt = 0;       // amplitude of the sinusoidal wander, parts per 10^12
  int64_t wanderPeriodNs = 0;  // its period; 0: no wander
  bool operator==(const ClockParams&) const = default;
};

class CardClock {
 public:
  CardClock() = default;  // the host's clock
  explicit CardClock(const ClockParams& params);

  const ClockParams& params() const { return params_; }
  bool isHost() const { return params_ == ClockParams{}; }

  // Card time at host time `hostNs`.
  int64_t cardNsAt(int64_t hostNs) const;
  // The earliest host time at which card time is `cardNs` or later.
  int64_t hostNsAt(int64_t cardNs) const;
  // Card nanoseconds per host nanosecond at host time `hostNs`.
  double rateAt(int64_t hostNs) const;

 private:
  ClockParams params_;
};

}  // namespace cardsim
