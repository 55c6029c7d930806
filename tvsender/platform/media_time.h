// Media time: an exact rational time (value / timescale) with the validity, infinity and
// indefinite flags the player uses, and the handful of operations the caster needs.
//
// Promises: pure value arithmetic, callable from any thread. Results are exact whenever
// the common timescale fits; an operation on an invalid time yields an invalid time;
// integer overflow yields the infinity of the same sign (on macOS, where Core Media does
// the arithmetic, only after the same time at a coarser timescale would not fit either).
#pragma once

#include <cstdint>

namespace tvsender::platform {

struct MediaTime {
  int64_t value = 0;
  int32_t timescale = 0;
  bool valid = false;
  bool indefinite = false;
  // +1 for positive infinity, -1 for negative infinity, 0 for a finite time.
  int infinity = 0;

  static MediaTime invalid() { return {}; }
  static MediaTime indefiniteTime() { return {0, 0, true, true, 0}; }
  static MediaTime positiveInfinity() { return {0, 0, true, false, 1}; }
  static MediaTime negativeInfinity() { return {0, 0, true, false, -1}; }
  static MediaTime make(int64_t value, int32_t timescale);  // invalid when timescale <= 0
};

struct TimeRange {
  MediaTime start;
  MediaTime duration;
};

// Rounds to a tick of `timescale` (here to the nearest; on macOS as Core Media rounds);
// NaN or a timescale that is not positive gives an invalid time, ±∞ the infinities.
MediaTime timeFromSeconds(double seconds, int32_t timescale);
// start + duration.
MediaTime rangeEnd(const TimeRange& range);
// Valid, and neither indefinite nor infinite.
bool isNumeric(const MediaTime& t);
MediaTime subtract(const MediaTime& a, const MediaTime& b);
// The later of the two in the order: -∞ < numeric < indefinite < +∞ < invalid.
MediaTime maximum(const MediaTime& a, const MediaTime& b);
// Negative when a is earlier, 0 when equal, positive when later (same order as maximum).
int compare(const MediaTime& a, const MediaTime& b);
// NaN for invalid and indefinite times, ±∞ for the infinities.
double seconds(const MediaTime& t);

}  // namespace tvsender::platform
