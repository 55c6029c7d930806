// The playout packet loop: reads the host's packets from standard input (packet_reader.h)
// and hands them to the shared playout state until the stream ends.
//
// Promises: a PlayVideo payload of exactly one frame replaces the latest picture, read
// straight into a picture that an earlier one left behind (picture_pool.h: no copy, and no
// allocation once two pictures exist); a PlaySlot naming a slot of the picture file does
// the same without reading a picture at all; a PlayAudio payload, while sound is on, goes
// onto the sound queue as if appended whole, though at most ceiling + 1 of its samples are
// ever held; everything else is read through and forgotten. Memory stays bounded whatever
// the lengths announced: the latest picture, the one being read, those the card's frames
// still show (at most one per frame in flight) and free ones kept for reuse, up to
// kKeptPictures replaced ones in all (picture_pool.h); the sound queue; one sound payload;
// one piece of read-through. With a SoundSync in the state (--sync), each stored picture
// and each appended sound packet is told to it, with the time, under the same hold of the
// lock; and the picture goes onto the state's picture queue instead of replacing the latest
// one (picture_queue.h), a picture the full queue drops counted as unshown. Returns at end
// of stream (end of input, a read error, a short header or payload, a
// wrong magic). Main thread only; the lock is held only for the hand-over, the append and
// the pool's checks whether a picture is free.
#pragma once

#include <cstdint>
#include <optional>

#include "cardbridge/discovery.h"
#include "cardbridge/packet_reader.h"
#include "cardbridge/playout/picture_slots.h"
#include "cardbridge/playout/playout_state.h"

namespace cardbridge {

struct PlayoutLimits {
  std::optional<uint64_t> frameBytes;  // width x height x 4; none when no length can match
  uint64_t soundCeiling = 0;           // samples: soundCeilingSamples (input_bound.h)
  bool audioOn = false;
};

PlayoutLimits limitsFor(const Mode& mode, uint32_t channels, bool audioOn);

// `slots`, when the host gave a picture file, makes PlaySlot packets (a 4-byte slot number)
// pictures as well; without it they are ignored like any unknown type. `stopFd`, when not
// -1, ends the stream as soon as it is readable (the host's stop signal, stop_signals.h).
// Returns how the stream ended.
StreamEnd feedPlayout(int fd, const PlayoutLimits& limits, Shared& shared = G,
                      int64_t (*now)() = monoNs, PictureSlots* slots = nullptr, int stopFd = -1)
    EXCLUDES(shared.mu);

}  // namespace cardbridge
