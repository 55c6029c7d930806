/*
 * Picks a seek target from the last seekable range and returns it only when the current time lies
 * too far from it, ahead or behind.
 */
#include "tvsender/live_edge.h"

#include <cmath>

namespace tvsender {

std::optional<platform::MediaTime> liveEdgeSeekTarget(const std::vector<platform::TimeRange>& seekable,
                                                      const platform::MediaTime& current) {
  if (seekable.empty()) return std::nullopt;
  const platform::TimeRange& last = seekable.back();
  platform::MediaTime end = platform::rangeEnd(last);
  if (!platform::isNumeric(end)) return std::nullopt;
  platform::MediaTime target = platform::maximum(last.start, platform::subtract(end, liveOffset()));
  double drift = platform::seconds(platform::subtract(current, target));
  // An infinite drift passes this test and yields the target; exactly 5.0 seconds does not.
  if (std::isnan(drift) || !(std::fabs(drift) > kDriftThresholdSeconds)) return std::nullopt;
  return target;
}

}  // namespace tvsender
