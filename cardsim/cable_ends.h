// The loopback cable: what one simulated card's output shows and plays reaches the input
// cabled to it, in this process or in another one.
//
// Promises: the output side calls these from its own threads (the clock that displays
// frames and drains sound); each call returns quickly and never blocks on the input side.
// A card whose output has no cable makes every call a no-op. The input side reads what
// arrives at its own rate and reports "no signal" while nothing plays.
#pragma once

#include <cstdint>

#include "decklink/decklink_api.h"

namespace cardsim {

class Machine;

// Frame `bgra` (8-bit BGRA, `rowBytes` apart) was displayed by card `card`'s output in
// display mode `mode`, which lasts `frameDuration` / `timeScale` seconds per frame.
void loopbackShowFrame(Machine& machine, int card, const uint8_t* bgra, long rowBytes,
                       int width, int height, BMDDisplayMode mode, int64_t frameDuration,
                       int64_t timeScale);

// Card `card`'s output played `sampleFrames` sample frames of `channels` interleaved
// signed 16-bit samples at 48 kHz.
void loopbackPlaySound(Machine& machine, int card, const int16_t* samples,
                       uint32_t sampleFrames, uint32_t channels);

// Card `card`'s output stopped playing: the cabled input loses its signal.
void loopbackOutputStopped(Machine& machine, int card);

}  // namespace cardsim
