// Unpacking: a capture stream into raw RGBA pictures, numbered PNG files, a WAV file of
// the sound, and status lines.
//
// Promises: outputs only ever receive whole packets: a picture is written to the RGBA
// file and as PNG only once all of it has arrived and been checked. When the stream turns
// out bad, or an output cannot be written, the run stops there with one sentence saying
// why, and what was written before it stays complete (the WAV header is patched to the
// sound written). Status texts go to the status descriptor as one line each, as they
// arrive.
#pragma once

#include <cstdint>
#include <string>

#include "framepipe/options.h"

namespace framepipe {

struct UnpackResult {
  bool ok = true;
  std::string message;      // when not ok
  uint64_t pictures = 0;    // CaptureVideo packets read
  uint64_t pngFiles = 0;    // PNG files written
  uint64_t soundBytes = 0;  // sound bytes read
  uint64_t statuses = 0;    // Status packets read
};

// "frame-000042.png": the name of picture 42 in the PNG folder.
std::string pngName(uint64_t picture);

UnpackResult unpackStream(const UnpackOptions& options, int inFd, int statusFd);

}  // namespace framepipe
