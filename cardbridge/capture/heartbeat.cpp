/*
 * Holds the one definition of capLast, zero until first set.
 */
#include "cardbridge/capture/heartbeat.h"

namespace cardbridge {

std::atomic<int64_t> capLast{0};

}  // namespace cardbridge
