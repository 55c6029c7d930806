// Media time arithmetic, done exactly on rationals: values are brought to a common
// timescale (their least common multiple, or the larger timescale with rounding when the
// multiple does not fit), with 128-bit intermediates.
#include <cmath>
#include <limits>
#include <numeric>

#include "tvsender/platform/media_time.h"

namespace tvsender::platform {
namespace {

using Wide = __int128;
constexpr int64_t kMaxValue = std::numeric_limits<int64_t>::max();
constexpr int64_t kMinValue = std::numeric_limits<int64_t>::min();

bool isPositiveInfinity(const MediaTime& t) { return t.valid && t.infinity > 0; }
bool isNegativeInfinity(const MediaTime& t) { return t.valid && t.infinity < 0; }

// Rounds value * to / from to the nearest integer, halves away from zero.
Wide rescale(Wide value, int32_t from, int32_t to) {
  // An int64 times an int32 needs at most 95 bits, so the product can't overflow the 128-bit type.
  Wide scaled = value * to;
  Wide q = scaled / from, r = scaled % from;
  // The remainder takes the sign of the scaled value, so its magnitude is tested and the step
  // follows the sign: -5 from timescale 10 to 5 gives -25 / 10, quotient -2, remainder -5, result
  // -3.
  if (2 * (r < 0 ? -r : r) >= from) q += (scaled < 0) ? -1 : 1;
  return q;
}

MediaTime fromWide(Wide value, int32_t timescale) {
  // The range checks must come before the narrowing cast, which would otherwise drop the high
  // bits.
  if (value > kMaxValue) return MediaTime::positiveInfinity();
  if (value < kMinValue) return MediaTime::negativeInfinity();
  return MediaTime::make(static_cast<int64_t>(value), timescale);
}

int32_t commonTimescale(int32_t a, int32_t b) {
  int64_t l = std::lcm(int64_t{a}, int64_t{b});
  if (l <= std::numeric_limits<int32_t>::max()) return static_cast<int32_t>(l);
  // The multiple doesn't fit an int32, as with 2147483647 and 2, so the finer scale is kept and
  // the other operand gets rounded to it.
  return a > b ? a : b;
}

// Rank in the order -∞ < numeric < indefinite < +∞ < invalid.
int rank(const MediaTime& t) {
  if (!t.valid) return 4;
  if (isPositiveInfinity(t)) return 3;
  if (t.indefinite) return 2;
  if (isNegativeInfinity(t)) return 0;
  return 1;
}

}  // namespace

MediaTime timeFromSeconds(double secs, int32_t timescale) {
  if (std::isnan(secs) || timescale <= 0) return MediaTime::invalid();
  if (std::isinf(secs)) return secs > 0 ? MediaTime::positiveInfinity() : MediaTime::negativeInfinity();
  double ticks = std::round(secs * timescale);
  // The bound is 2^63 as a double, one past the largest int64, hence >= here but a strict < below,
  // where -2^63 still fits. A product that overflowed to infinity is caught here too.
  if (ticks >= 9.2233720368547758e18) return MediaTime::positiveInfinity();
  if (ticks < -9.2233720368547758e18) return MediaTime::negativeInfinity();
  return MediaTime::make(static_cast<int64_t>(ticks), timescale);
}

bool isNumeric(const MediaTime& t) { return t.valid && !t.indefinite && t.infinity == 0; }

MediaTime subtract(const MediaTime& a, const MediaTime& b) {
  // The order of these checks sets precedence: invalid beats indefinite, which beats infinite.
  // Only finite operands reach the arithmetic, which divides by their timescales.
  if (!a.valid || !b.valid) return MediaTime::invalid();
  if (a.indefinite || b.indefinite) return MediaTime::indefiniteTime();
  if (a.infinity != 0 || b.infinity != 0) {
    // ∞ − ∞ of the same sign has no value.
    if (a.infinity != 0 && a.infinity == b.infinity) return MediaTime::invalid();
    // Subtracting an infinity flips its sign: 5 - (+∞) is -∞.
    int sign = a.infinity != 0 ? a.infinity : -b.infinity;
    return sign > 0 ? MediaTime::positiveInfinity() : MediaTime::negativeInfinity();
  }
  int32_t ts = commonTimescale(a.timescale, b.timescale);
  // For 1/2 - 1/3 the common timescale is 6, giving 3 - 2, or 1/6.
  return fromWide(rescale(a.value, a.timescale, ts) - rescale(b.value, b.timescale, ts), ts);
}

MediaTime rangeEnd(const TimeRange& range) {
  const MediaTime& a = range.start;
  const MediaTime& b = range.duration;
  if (!a.valid || !b.valid) return MediaTime::invalid();
  if (a.indefinite || b.indefinite) return MediaTime::indefiniteTime();
  if (a.infinity != 0 || b.infinity != 0) {
    // Opposite infinities have no sum; equal ones keep their sign.
    if (a.infinity != 0 && b.infinity != 0 && a.infinity != b.infinity) return MediaTime::invalid();
    int sign = a.infinity != 0 ? a.infinity : b.infinity;
    return sign > 0 ? MediaTime::positiveInfinity() : MediaTime::negativeInfinity();
  }
  int32_t ts = commonTimescale(a.timescale, b.timescale);
  return fromWide(rescale(a.value, a.timescale, ts) + rescale(b.value, b.timescale, ts), ts);
}

int compare(const MediaTime& a, const MediaTime& b) {
  int ra = rank(a), rb = rank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  // Two times of the same non-numeric kind are equal, even two invalid ones.
  if (ra != 1) return 0;
  // Cross-multiplying avoids the rounding a common timescale may need: 1/2 and 2/4 both give 4.
  // Positive timescales keep the order intact.
  Wide left = Wide{a.value} * b.timescale;
  Wide right = Wide{b.value} * a.timescale;
  return left < right ? -1 : (left > right ? 1 : 0);
}

// A tie returns a with its own timescale; an invalid operand wins because it ranks highest.
MediaTime maximum(const MediaTime& a, const MediaTime& b) { return compare(a, b) >= 0 ? a : b; }

double seconds(const MediaTime& t) {
  if (!t.valid || t.indefinite) return std::numeric_limits<double>::quiet_NaN();
  if (t.infinity != 0) return t.infinity > 0 ? HUGE_VAL : -HUGE_VAL;
  return static_cast<double>(t.value) / t.timescale;
}

}  // namespace tvsender::platform
