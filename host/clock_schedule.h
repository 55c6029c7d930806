// When pictures are due on the host's monotonic clock for a card whose clock runs at its
// own rate: the nominal due times (frame_rate.h, pictureDueNs) stretched by the card's
// rate, 1 + ppb / 10^9, from an anchor where the two agree.
//
// Promises: at rate r, the picture nominally due at n is due at
// hostAnchor + (n - nominalAnchor) / r, rounded to the nearest nanosecond. follow() keeps
// the mapping continuous: at the moment given, the old rate and the new one give the same
// due time (within that rounding), so a change of rate makes no burst and no gap, only a
// new slope from there on. Until follow() is called the rate is the nominal one (ppb 0).
// Exact integer arithmetic throughout, for any due time a stream reaches.
#pragma once

#include <cstdint>

namespace host {

class ClockSchedule {
 public:
  // The picture nominally due at `nominalNs` is due at `hostNs`; the rate stays.
  void anchor(uint64_t hostNs, uint64_t nominalNs);
  // From `hostNs` on, the card runs `ppb` parts per 10^9 fast (negative: slow; above
  // -10^9, which parseClockLine's bound keeps far from).
  void follow(int64_t ppb, uint64_t hostNs);
  // When the picture nominally due at `nominalNs` is due on the host's clock (clamped
  // to 0 when it would fall before the clock's start).
  uint64_t dueNs(uint64_t nominalNs) const;
  int64_t ppb() const { return ppb_; }

 private:
  int64_t ppb_ = 0;
  uint64_t hostAnchor_ = 0;
  // The nominal time at the host anchor, times 10^9: a moment between two nominal
  // nanoseconds stays exact across changes of rate.
  __int128 nominalAnchorScaled_ = 0;
};

}  // namespace host
