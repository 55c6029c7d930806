// Packing: raw BGRA pictures and 16-bit PCM sound into PlayVideo and PlayAudio packets.
//
// Promises: each whole picture goes out as one PlayVideo packet, followed by the sound
// that falls within its duration (SoundSchedule) in PlayAudio packets of at most one
// second each. The stream ends with the last whole picture. A picture cut short is an
// error and is not sent; sound that ends early is sent as far as it goes (also a partial
// sample) and none follows. Sound past the last picture is not read.
//
// The two inputs are read side by side, whichever has bytes: a producer that writes both
// (ffmpeg with two outputs) may run ahead on one while it holds the other back, and must
// never be left blocked on a full pipe while this side waits on the other. Memory stays
// bounded: pictures are read ahead by about a second's worth, at most kPictureAheadBytes
// (unless one picture alone is larger), sound by at most kSoundAheadSeconds.
#pragma once

#include <cstdint>
#include <string>

#include "framepipe/options.h"
#include "framepipe/pacer.h"

namespace framepipe {

struct PackResult {
  bool ok = true;
  std::string message;       // when not ok: what went wrong, one sentence
  uint64_t pictures = 0;     // PlayVideo packets written
  uint64_t soundBytes = 0;   // PlayAudio payload bytes written
};

// Sound packets never carry more than this many sample frames (one second).
inline constexpr uint64_t kMaxSoundFramesPerPacket = kSoundRate;
// How far each input may be read ahead of what has been sent.
inline constexpr uint64_t kPictureAheadBytes = uint64_t{128} << 20;
inline constexpr uint64_t kSoundAheadSeconds = 10;

// Reads pictures from `videoFd` and, when `audioFd` is not -1, sound from `audioFd`
// (`options.channels` channels); writes the packets to `outFd`.
PackResult packStream(const PackOptions& options, int videoFd, int audioFd, int outFd,
                      Pacer& pacer);

}  // namespace framepipe
