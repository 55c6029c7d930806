// `lipsync measure`: reads the stream of cardbridge --capture, finds the flashes and the
// clicks (capture_timeline.h), pairs them (pairing.h) and reports each result as it
// settles and a summary at the end (report_lines.h).
//
// Promises: reads until the stream ends or goes wrong (host::CaptureReader's checks);
// either way every marker found is reported and the summary is the last line. The
// capture's status texts go to `statusFd`, one per line, as they come. Memory: one packet
// at a time, the open markers, and one number per pair. A full non-blocking output is
// waited on.
#pragma once

#include <optional>
#include <string>

#include "host/frame_rate.h"

namespace lipsync {

struct MeasureOptions {
  std::optional<host::FrameRate> rate;  // else taken from the sound of each frame
  double windowMs = 400;                     // how far a click may be from its flash
};

struct MeasureResult {
  bool ok = true;
  std::string message;  // what went wrong, when not ok
  size_t pairs = 0;
};

MeasureResult measureStream(const MeasureOptions& options, int inFd, int outFd, int statusFd);

}  // namespace lipsync
