// The live-edge correction made when playback moves to an AirPlay device: the target is
// the live offset behind the end of the last seekable range (never before its start), and
// the player is moved there only when it has drifted strictly more than the threshold.
#pragma once

#include <optional>
#include <vector>

#include "tvsender/platform/media_time.h"

namespace tvsender {

// 3 seconds at time scale 600: also the item's configured offset from live.
inline platform::MediaTime liveOffset() { return platform::MediaTime::make(1800, 600); }
constexpr double kDriftThresholdSeconds = 5.0;

// The time to seek to, or nothing when no seek is due (no range, an end that is not
// numeric, a drift within the threshold or one whose seconds are not a number).
std::optional<platform::MediaTime> liveEdgeSeekTarget(const std::vector<platform::TimeRange>& seekable,
                                                      const platform::MediaTime& current);

}  // namespace tvsender
