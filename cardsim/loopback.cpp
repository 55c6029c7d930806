// No cable is wired yet: every output plays into nothing.
#include "cardsim/loopback.h"

namespace cardsim {

void loopbackShowFrame(Machine&, int, const uint8_t*, long, int, int, BMDDisplayMode, int64_t,
                       int64_t) {}

void loopbackPlaySound(Machine&, int, const int16_t*, uint32_t, uint32_t) {}

void loopbackOutputStopped(Machine&, int) {}

}  // namespace cardsim
