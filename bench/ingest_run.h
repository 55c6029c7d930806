// One ingest run: pictures with their sound into one reader (the floor reader or the
// bridge, by one of its two ways in), flooded for `seconds` or paced at 60 a second for
// `seconds`, and what it cost.
//
// Promises: processor time is the reader's own user + system seconds (all threads) over
// the writing alone, read from /proc at its start and end; a bridge is then kept running
// 2.2 s with nothing new (so its two-second dropped report covers the whole writing) and
// its peak resident memory comes from wait4 when it ends. Each picture differs from the
// one before (a count in its first bytes). A run that could not go through has a failure
// text and no figures.
#pragma once

#include <cstdint>
#include <string>

#include "ingest_setup.h"

namespace bench {

struct RunFigures {
  std::string failure;
  uint64_t pictures = 0;          // pictures sent
  double picturesPerSecond = 0;   // flood: taken per second; paced: between the first and last
  double cpuPerSecond = 0;        // the reader's processor seconds per second of writing
  double worstLagMs = 0;          // paced: the latest a picture could start, behind its time
  uint64_t dropped = 0;           // the bridge's late or dropped frames, as it reported them
  uint64_t warnings = 0;          // the bridge's warning lines
  long peakKiB = 0;               // the reader's peak resident memory
  int exitStatus = 0;             // as wait4 gave it
};

RunFigures runIngest(const Programs& programs, const ModeSize& mode, Path path,
                     Load load, double seconds);

}  // namespace bench
