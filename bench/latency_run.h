// Picture-to-screen latency through the simulated card's record: a host hands the bridge
// pictures, each with its sound, through one of the bridge's two ways in, by its own clock;
// for each picture, the time from its hand-over (its packets written) to the start of the
// frame period in which the card showed the first frame with the picture's checksum.
//
// Two hosts (LatencyPlan):
//   spread     a new picture every 55 ms (3.3 frame periods, so arrivals fall on ten evenly
//              spread points of the frame period rather than always the same one), the
//              default playout: the paced rows of bench_ingest;
//   a frame    one picture a frame period with that frame's share of sound, as a host that
//              keeps the card's rate sends them, every write started at a chosen point
//              (phase) of the card's frame period, with or without --sync. The card
//              (no scenario) runs on the host's clock, so the phase stays where it was put
//              for the whole run.
//
// Promises: figures in frame periods of the mode; the late and dropped completions are
// counted from the same record, over the whole run. The card checksums every frame it
// shows for the record; where that takes longer than a frame period (2160p on a slow
// machine) the card falls behind its own clock, its frames come later than their slots,
// and `cardBehind` (the median, in frame periods, of how long after its slot's start a
// frame's line came) says so: beyond one period the latency is the card's, not the
// bridge's. Pictures the card never showed count in `sent` but not in `seen`. A run asked
// for --sync fails unless the bridge said it keeps the sound in step. The record file is
// removed afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ingest_setup.h"

namespace bench {

struct LatencyPlan {
  double spacingNs = 0;      // between two writes, by the host's clock
  uint32_t soundFrames = 0;  // stereo sample frames sent with each picture
  bool sync = false;         // the bridge runs with --sync
  // Where each write starts, as a share of the frame period after the start of one of the
  // card's slots; none: wherever the host's clock happens to fall.
  std::optional<double> phase;
};

// The paced rows' host: a picture every 55 ms, default playout.
LatencyPlan spreadPlan();
// A host that writes one picture a frame of `mode`, with the frame's share of sound, each
// write started `phase` (0 to 1) of a period into a slot of the card.
LatencyPlan framePlan(const ModeSize& mode, bool sync, double phase);

struct LatencyFigures {
  std::string failure;
  size_t sent = 0, seen = 0;
  double median = 0, worst = 0;  // frame periods
  std::vector<double> periods;   // each seen picture's latency, sorted, frame periods
  // The same from the start of each picture's write, when the host's clock handed it over:
  // free of how long the bridge took to read it off the pipe.
  std::vector<double> fromWriteStart;
  double medianWriteMs = 0;      // how long writing a picture and its sound took
  uint64_t late = 0, dropped = 0;
  double cardBehind = 0;         // frame periods
  double worstWriteLagMs = 0;    // how late the host started a write against its schedule
};

LatencyFigures runLatency(const Programs& programs, const ModeSize& mode, Path path,
                          double seconds, const LatencyPlan& plan = spreadPlan());

}  // namespace bench
