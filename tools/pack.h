// Packing: raw BGRA pictures and 16-bit PCM sound into PlayVideo and PlayAudio packets.
//
// Promises: each whole picture goes out as one PlayVideo packet, followed by the sound
// that falls within its duration (SoundSchedule), in PlayAudio packets of at most one
// second each, so memory stays at one picture plus one second of sound whatever the
// rate. The stream ends with the last whole picture. A picture cut short is an error
// and is not sent; sound that ends early is sent as far as it goes (also a partial
// sample) and none follows. Sound past the last picture is not read.
#pragma once

#include <cstdint>
#include <string>

#include "tools/options.h"
#include "tools/pacer.h"

struct PackResult {
  bool ok = true;
  std::string message;       // when not ok: what went wrong, one sentence
  uint64_t pictures = 0;     // PlayVideo packets written
  uint64_t soundBytes = 0;   // PlayAudio payload bytes written
};

// Sound packets never carry more than this many sample frames (one second).
inline constexpr uint64_t kMaxSoundFramesPerPacket = kSoundRate;

// Reads pictures from `videoFd` and, when `audioFd` is not -1, sound from `audioFd`
// (`options.channels` channels); writes the packets to `outFd`.
PackResult packStream(const PackOptions& options, int videoFd, int audioFd, int outFd,
                      Pacer& pacer);
