// The two ends of the loopback cable, as a card's output and input sides reach them: what
// one simulated card's output shows and plays reaches the input cabled to it, in this
// process or in another one. The scenario's "cables" say which card is at which end; the
// memory between them is a CableSegment (cable_segment.h).
//
// Promises: the output side calls the output end from its own threads (the clock that
// displays frames and drains sound); each call returns quickly and never blocks on the
// input side. The cable carries the output card's clock, so the input can follow it. A card whose output has no cable makes every call a no-op. The input side
// looks its cable up once, when its capture unit is made, then reads what arrives at its
// own rate and reports "no signal" while nothing plays. A cable that cannot be opened is
// reported on standard error ("cardsim: cable <name>: ...") when its end is first looked
// up, and carries nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "decklink/decklink_api.h"

namespace cardsim {

class CableSegment;
class Machine;

// --- The output end ---

// Frame `bgra` (8-bit BGRA, `rowBytes` apart) was displayed by card `card`'s output in
// display mode `mode`, which lasts `frameDuration` / `timeScale` seconds per frame, from
// the card's time `cardNs` on.
void loopbackShowFrame(Machine& machine, int card, const uint8_t* bgra, long rowBytes,
                       int width, int height, BMDDisplayMode mode, int64_t frameDuration,
                       int64_t timeScale, int64_t cardNs);

// Card `card`'s output played `sampleFrames` sample frames of `channels` interleaved
// signed 16-bit samples at 48 kHz of its clock, beginning at the card's time `cardNs`.
void loopbackPlaySound(Machine& machine, int card, const int16_t* samples,
                       uint32_t sampleFrames, uint32_t channels, int64_t cardNs);

// Card `card`'s output stopped playing: the cabled input loses its signal.
void loopbackOutputStopped(Machine& machine, int card);

// --- The input end ---

// What feeds card `card`'s input.
struct InputCable {
  bool cabled = false;                    // a scenario cable goes into this input
  std::shared_ptr<CableSegment> segment;  // its memory; null when it could not be opened
};
InputCable inputCable(const Machine& machine, int card);

}  // namespace cardsim
