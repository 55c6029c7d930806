// `lipsync make`: plays the marker stream (marker_stream.h) as cardbridge --run reads it,
// one PlayVideo packet and then one PlayAudio packet per picture, each picture when it is
// due (host::Pacer), for the given time.
//
// Promises: every packet is written whole; a full non-blocking output is waited on. The
// stream has exactly seconds x rate pictures (rounded down) and their exact sound. Memory:
// the prepared pictures and one picture's sound.
#pragma once

#include <cstdint>
#include <string>

#include "host/frame_rate.h"
#include "host/pacer.h"

namespace lipsync {

struct MakeOptions {
  uint32_t width = 0;
  uint32_t height = 0;
  host::FrameRate rate;
  uint64_t seconds = 0;
  uint32_t channels = 2;
  uint64_t every = 0;  // 0: about one flash a second
};

struct MakeResult {
  bool ok = true;
  std::string message;  // what went wrong, when not ok
  uint64_t pictures = 0;
  uint64_t flashes = 0;
};

// Pictures between flashes when `every` is 0: the rate rounded, and never fewer than the
// measuring side needs between two flashes.
uint64_t flashSpacing(const MakeOptions& options);

MakeResult makeStream(const MakeOptions& options, int outFd, host::Pacer& pacer);

}  // namespace lipsync
