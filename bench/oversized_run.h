// The bridge fed packets far larger than anything it should hold, between good pictures:
// a 1 GiB picture, 256 MiB of sound in one packet, 512 MiB of an unknown type and a
// picture of twice the frame size, three times over, each followed by 30 pictures.
//
// Promises: gives the bridge's peak resident memory in KiB (from wait4), or a negative
// number when the bridge did not start.
#pragma once

#include <string>

#include "ingest_setup.h"

namespace bench {

long oversizedPeakKiB(const Programs& programs, const ModeSize& mode);

}  // namespace bench
