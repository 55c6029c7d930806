// The picture's path of a host that writes one picture a frame (and the frame's share of
// sound) by its own clock, the bridge's default playout against --sync, at 60 and 50
// pictures a second (1920 x 1080, kHd and kHd50): runLatency with framePlan, each write
// started at one of `phases` evenly spread points of the card's frame period, default and
// --sync one after the other at each point, so that both meet the same phase and the same
// load. Then the table, the pictures of all phases pooled (a host's phase against the
// card is wherever it happens to be), and a summary against the target: --sync at most
// kSyncAllowancePeriods longer than the default, at each phase and pooled.
//
// Latency is from the end of a picture's write, as in bench_ingest's table; the target is
// judged from its start (LatencyFigures::fromWriteStart), where both runs of a phase start
// on the same point of the card's period: from the end, the difference also carries how
// much faster one bridge read its pictures off the pipe than the other, a few tenths of a
// millisecond either way from run to run whatever the playout.
//
// Promises: a failed run prints its failure in place of figures and fails the target of its
// rate; phases are judged only where the card kept within a period of its own clock in both
// runs. Differences are judged at the precision printed, kJudgedPrecision.
#pragma once

#include <vector>

#include "ingest_setup.h"
#include "latency_run.h"

namespace bench {

// A frame with --sync takes the oldest picture due (cardbridge/playout/picture_queue.h), so
// a picture may wait one frame more than under the newest-only rule, and no more.
inline constexpr double kSyncAllowancePeriods = 1.0;
// Half the last digit printed (hundredths of a period).
inline constexpr double kJudgedPrecision = 0.005;

// The paced 1080p60 standard-input latency of bench/README.md's table (the spread host,
// default playout), median and worst in frame periods: what the default is held against.
inline constexpr double kEarlierSpreadLatencyMedian = 4.38;
inline constexpr double kEarlierSpreadLatencyWorst = 4.91;

struct FrameLatencyRow {
  Path path;
  const ModeSize* mode;
  double phase;
  LatencyFigures plain, sync;
};

// Every bridge path of `paths` (the floor reader has no screen), both rates, `phases`
// phases, `seconds` of writing in each run.
std::vector<FrameLatencyRow> runFrameLatency(const Programs& programs, const std::vector<Path>& paths, int phases,
                                             double seconds);
void printFrameLatency(const std::vector<FrameLatencyRow>& rows);

}  // namespace bench
