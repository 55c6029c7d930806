// Conversions between the caster's media time and Core Media's CMTime.
//
// Promises: pure, callable from any thread. Flags map one to one (valid, indefinite, the
// two infinities); a non-numeric time becomes Core Media's own constant for it. What the
// caster's time has no room for is dropped on the way in: the epoch (live streams play in
// epoch 0) and the "has been rounded" mark.
#pragma once

#include <CoreMedia/CoreMedia.h>

#include "tvsender/platform/media_time.h"

namespace tvsender::platform {

CMTime toCMTime(const MediaTime& t);
MediaTime fromCMTime(const CMTime& t);

}  // namespace tvsender::platform
