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
// (unless one picture alone is larger), sound by at most kSoundAheadSeconds. A store given
// by the caller bounds the pictures itself.
//
// Pictures are read straight into the memory they are sent from (picture_store.h); into a
// pipe their pages are lent rather than copied (lent_pictures.h, packet_output.h).
#pragma once

#include <cstdint>
#include <string>

#include "framepipe/options.h"
#include "host/pacer.h"
#include "host/packet_output.h"
#include "host/picture_store.h"

namespace framepipe {

struct PackResult {
  bool ok = true;
  std::string message;       // when not ok: what went wrong, one sentence
  bool outputFailed = false; // when not ok: the reader side failed (a write, or no room
                             // will ever come back), not the inputs
  uint64_t pictures = 0;     // pictures sent
  uint64_t soundBytes = 0;   // PlayAudio payload bytes written
  uint64_t lentPictures = 0; // pictures whose pages were lent to the output pipe
};

// Sound packets never carry more than this many sample frames (one second).
inline constexpr uint64_t kMaxSoundFramesPerPacket = host::kSoundRate;
// How far each input may be read ahead of what has been sent.
inline constexpr uint64_t kPictureAheadBytes = uint64_t{128} << 20;
inline constexpr uint64_t kSoundAheadSeconds = 10;

// Reads pictures from `videoFd` and, when `audioFd` is not -1, sound from `audioFd`
// (`options.channels` channels); writes the packets to `outFd`, lending the pages of the
// pictures when `outFd` is a pipe unless `options.copy`.
PackResult packStream(const PackOptions& options, int videoFd, int audioFd, int outFd,
                      host::Pacer& pacer);

// The same with pictures kept and sent by `pictures`, and everything else written to `out`.
PackResult packWithStore(const PackOptions& options, host::PictureStore& pictures, host::PacketOutput& out,
                         int videoFd, int audioFd, host::Pacer& pacer);

// How many pictures are read ahead into memory of pack's own.
uint32_t picturesAhead(host::FrameRate rate, uint64_t frameBytes);

}  // namespace framepipe
