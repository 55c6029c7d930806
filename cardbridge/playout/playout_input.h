// The playout packet loop: reads the host's packets from standard input and hands them to
// the shared playout state until the stream ends.
//
// Promises: a PlayVideo payload of exactly one frame replaces the latest picture, read
// straight into a buffer that an earlier picture left behind (no copy, and no allocation
// once two buffers exist); a PlayAudio payload, while sound is on, goes onto the sound
// queue as if appended whole, though at most ceiling + 1 of its samples are ever held;
// everything else is read through and forgotten. Memory stays bounded whatever the
// lengths announced: three frames (the picture shown, the one being read, and a replaced
// one a frame fill may still be copying), the sound queue and one piece of read-through.
// Returns at end of stream (end of input, a read error, a short header or payload, a
// wrong magic). Main thread only; the lock is held only for the hand-over and the append.
#pragma once

#include <cstdint>
#include <optional>

#include "cardbridge/discovery.h"
#include "cardbridge/playout/playout_state.h"

namespace cardbridge {

struct PlayoutLimits {
  std::optional<uint64_t> frameBytes;  // width x height x 4; none when no length can match
  uint64_t soundCeiling = 0;           // samples: channels x 48000 (one second)
  bool audioOn = false;
};

PlayoutLimits limitsFor(const Mode& mode, uint32_t channels, bool audioOn);

void feedPlayout(int fd, const PlayoutLimits& limits, Shared& shared = G,
                 int64_t (*now)() = monoNs);

}  // namespace cardbridge
