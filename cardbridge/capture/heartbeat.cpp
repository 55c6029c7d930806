/*
 * Holds the atomics that capture and its watchdog share.
 */
#include "cardbridge/capture/heartbeat.h"

namespace cardbridge {

// Zero can read as stalled, so captureWith stores the time before startWatchdog.
std::atomic<int64_t> capLast{0};
std::atomic<bool> capEndClaimed{false};

}  // namespace cardbridge
