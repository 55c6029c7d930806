// What both media-time sides share: making a numeric time.
#include "tvsender/platform/media_time.h"

namespace tvsender::platform {

MediaTime MediaTime::make(int64_t value, int32_t timescale) {
  if (timescale <= 0) return invalid();
  return {value, timescale, true, false, 0};
}

}  // namespace tvsender::platform
