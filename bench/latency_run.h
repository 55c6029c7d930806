// Picture-to-screen latency through the simulated card's record: a new picture every
// 55 ms (3.3 frame periods, so arrivals fall on ten evenly spread points of the frame
// period rather than always the same one), with its sound, through one of the bridge's two
// ways in; for each picture, the time from its hand-over (its packet written) to the
// start of the frame period in which the card showed the first frame with the picture's
// checksum.
//
// Promises: figures in frame periods of the mode; the late and dropped completions are
// counted from the same record, over the whole run. The card checksums every frame it
// shows for the record; where that takes longer than a frame period (2160p on a slow
// machine) the card falls behind its own clock, its frames come later than their slots,
// and `cardBehind` (the median, in frame periods, of how long after its slot's start a
// frame's line came) says so: beyond one period the latency is the card's, not the
// bridge's. Pictures the card never showed count
// in `sent` but not in `seen`. The record file is removed afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ingest_setup.h"

namespace bench {

struct LatencyFigures {
  std::string failure;
  size_t sent = 0, seen = 0;
  double median = 0, worst = 0;  // frame periods
  uint64_t late = 0, dropped = 0;
  double cardBehind = 0;  // frame periods
};

LatencyFigures runLatency(const Programs& programs, const ModeSize& mode, Path path,
                          double seconds);

}  // namespace bench
