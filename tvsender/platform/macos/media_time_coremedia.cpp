// Media time on Core Media: every operation is the CMTime call of the same meaning, with
// the conversions of cmtime.h around it. Where Core Media leaves an input's result unsaid
// (NaN and infinite seconds, a timescale that is not positive) the answer is given here,
// as media_time.h promises it.
#include <cmath>

#include "tvsender/platform/macos/cmtime.h"

namespace tvsender::platform {

CMTime toCMTime(const MediaTime& t) {
  if (!t.valid) return kCMTimeInvalid;
  if (t.indefinite) return kCMTimeIndefinite;
  if (t.infinity > 0) return kCMTimePositiveInfinity;
  if (t.infinity < 0) return kCMTimeNegativeInfinity;
  return CMTimeMake(t.value, t.timescale);
}

MediaTime fromCMTime(const CMTime& t) {
  if (!CMTIME_IS_VALID(t)) return MediaTime::invalid();
  if (CMTIME_IS_INDEFINITE(t)) return MediaTime::indefiniteTime();
  if (CMTIME_IS_POSITIVE_INFINITY(t)) return MediaTime::positiveInfinity();
  if (CMTIME_IS_NEGATIVE_INFINITY(t)) return MediaTime::negativeInfinity();
  return MediaTime::make(t.value, t.timescale);
}

MediaTime timeFromSeconds(double secs, int32_t timescale) {
  if (std::isnan(secs) || timescale <= 0) return MediaTime::invalid();
  if (std::isinf(secs)) return secs > 0 ? MediaTime::positiveInfinity() : MediaTime::negativeInfinity();
  return fromCMTime(CMTimeMakeWithSeconds(secs, timescale));
}

MediaTime rangeEnd(const TimeRange& range) {
  return fromCMTime(CMTimeRangeGetEnd(CMTimeRangeMake(toCMTime(range.start), toCMTime(range.duration))));
}

bool isNumeric(const MediaTime& t) { return CMTIME_IS_NUMERIC(toCMTime(t)); }

MediaTime subtract(const MediaTime& a, const MediaTime& b) {
  return fromCMTime(CMTimeSubtract(toCMTime(a), toCMTime(b)));
}

MediaTime maximum(const MediaTime& a, const MediaTime& b) {
  return fromCMTime(CMTimeMaximum(toCMTime(a), toCMTime(b)));
}

int compare(const MediaTime& a, const MediaTime& b) { return CMTimeCompare(toCMTime(a), toCMTime(b)); }

double seconds(const MediaTime& t) { return CMTimeGetSeconds(toCMTime(t)); }

}  // namespace tvsender::platform
