// The most the --run input side holds, whatever lengths the host announces, counted once
// from the constants it rests on. README "Bound on payload sizes" explains the terms; the
// process fuzzer and the ingest bench check a bridge's peak memory against this count.
//
// Promises: each term bounds what its holder keeps, for a card that holds at most
// kPrerollFrames scheduled frames and one on the screen (the simulated card; a driver that
// holds more keeps one more picture per frame): the pictures (the latest, and up to
// kKeptPictures replaced ones, free or still shown, one of which is read into, picture_pool.h;
// with --sync also the kPictureQueueDepth waiting ones, picture_queue.h), the sound queue's
// storage (sound_queue.h: a full ceiling, plus the most one packet adds before the trim),
// the one sound payload buffer (ceiling + 1 samples and an odd byte), and one read-through
// piece (packet_reader.h). Sound samples are 16-bit.
#pragma once

#include <cstdint>

#include "cardbridge/packet_reader.h"
#include "cardbridge/playout/picture_pool.h"
#include "cardbridge/playout/picture_queue.h"
#include "cardbridge/playout/player.h"

namespace cardbridge {

// The sound queue's ceiling: one second of the host's sound.
inline constexpr uint64_t kSoundCeilingSeconds = 1;
constexpr uint64_t soundCeilingSamples(uint32_t channels) {
  return uint64_t{channels} * 48000 * kSoundCeilingSeconds;
}

struct InputBound {
  uint64_t pictures = 0;
  uint64_t soundQueue = 0;
  uint64_t soundPayload = 0;
  uint64_t piece = 0;
  constexpr uint64_t total() const { return pictures + soundQueue + soundPayload + piece; }
};

// Pictures the input side holds at most. The kept ones cover every frame the card holds
// and one more, so the one read into is always one of them or the one beyond.
static_assert(kKeptPictures >= kPrerollFrames + 2);
constexpr uint64_t boundPictures(bool sync) {
  return 1 + kKeptPictures + (sync ? kPictureQueueDepth : 0);
}

constexpr InputBound inputBound(uint64_t frameBytes, uint32_t channels, bool sync) {
  const uint64_t ceiling = soundCeilingSamples(channels);
  return InputBound{boundPictures(sync) * frameBytes, (2 * ceiling + 1) * 2, (ceiling + 1) * 2 + 1,
                    kPieceBytes};
}

}  // namespace cardbridge
