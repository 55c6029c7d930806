// The figures of one bench_ingest run, printed as one Markdown table (a row per path, mode
// and load; latency on the paced rows of the bridge) and a summary of the ratios that
// matter, each against its target.
//
// Promises: a run that failed prints its failure text in place of figures and counts as a
// target not met; a target whose runs were not asked for is said to be not measured.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ingest_run.h"
#include "ingest_setup.h"
#include "latency_run.h"

namespace bench {

struct Row {
  std::string label;  // the path, "stdin (old)" for the bridge of before
  Path path;
  const ModeSize* mode;
  Load load;
  RunFigures run;
  std::optional<LatencyFigures> latency;
};

// The 1080p60 paced processor figure of the bridge before the shared-memory work, as
// bench/README.md gave it.
inline constexpr double kEarlierPaced1080CpuPerSecond = 0.240;

void printTable(const std::vector<Row>& rows);
void printSummary(const std::vector<Row>& rows);

}  // namespace bench
