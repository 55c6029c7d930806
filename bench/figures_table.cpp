/*
 * Turns the collected rows into a Markdown table and a list of verdicts. printTable writes one
 * line for each row, failed runs included, while printSummary looks rows up by label, mode and
 * load, and compares their figures with fixed targets or with one another. Both only read the rows
 * and write to standard output, so they can be called in either order.
 */
#include "figures_table.h"

#include <cstdio>
#include <cstring>

namespace bench {

namespace {

// Gives the first matching row whose run succeeded, or null, so a failed run counts as not
// measured in the summary. Modes are compared by address: pass kHd or kUhd themselves, not a copy.
const Row* find(const std::vector<Row>& rows, const char* label, const ModeSize& mode, Load load) {
  for (const Row& row : rows) {
    if (row.label == label && row.mode == &mode && row.load == load && row.run.failure.empty()) return &row;
  }
  return nullptr;
}

const char* verdict(bool met) { return met ? "met" : "NOT met"; }

// Fills the last two columns. Each cell starts with its own bar and the caller prints the closing
// one, so all three branches must write exactly two bars.
void latencyCells(const Row& row, char* out, size_t size) {
  if (!row.latency) {
    std::snprintf(out, size, "| | ");
  } else if (!row.latency->failure.empty()) {
    std::snprintf(out, size, "| %s | ", row.latency->failure.c_str());
  } else {
    const LatencyFigures& l = *row.latency;
    std::snprintf(out, size, "| %.2f / %.2f (%zu of %zu seen; card %.1f behind) | %llu / %llu ", l.median, l.worst,
                  l.seen, l.sent, l.cardBehind, static_cast<unsigned long long>(l.late),
                  static_cast<unsigned long long>(l.dropped));
  }
}

}  // namespace

void printTable(const std::vector<Row>& rows) {
  std::printf(
      "| path | mode | load | pictures/s | reader cpu s/s | worst lag ms | dropped (status) | warnings | "
      "peak MiB | latency median / worst, periods | late / dropped (record) |\n"
      "|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (const Row& row : rows) {
    std::printf("| %s | %s | %s ", row.label.c_str(), row.mode->label, loadName(row.load));
    char latency[160];
    latencyCells(row, latency, sizeof latency);
    // A failed run has no figures to show, so its message takes the place of the pictures/s
    // figure; the latency cells are still printed.
    if (!row.run.failure.empty()) {
      std::printf("| %s | | | | | | %s|\n", row.run.failure.c_str(), latency);
      continue;
    }
    const RunFigures& f = row.run;
    const bool bridge = row.path != Path::Floor;
    // These stay empty where a figure has no meaning: lag without pacing, and status counts for
    // the floor, which has no bridge.
    char lag[32] = "", dropped[32] = "", warnings[32] = "";
    if (row.load == Load::Paced) std::snprintf(lag, sizeof lag, "%.1f", f.worstLagMs);
    if (bridge) {
      std::snprintf(dropped, sizeof dropped, "%llu", static_cast<unsigned long long>(f.dropped));
      std::snprintf(warnings, sizeof warnings, "%llu", static_cast<unsigned long long>(f.warnings));
    }
    std::printf("| %.1f | %.3f | %s | %s | %s | %.1f %s|\n", f.picturesPerSecond, f.cpuPerSecond, lag, dropped,
                warnings, f.peakKiB / 1024.0, latency);
  }
}

void printSummary(const std::vector<Row>& rows) {
  std::printf("\nsummary:\n");
  for (const ModeSize* mode : {&kHd, &kUhd}) {
    const Row* floor = find(rows, "floor", *mode, Load::Flood);
    for (const char* label : {"stdin", "shm", "stdin (old)"}) {
      const Row* row = find(rows, label, *mode, Load::Flood);
      // A ratio needs both runs, so a path that was left out or failed gets no line here.
      if (!floor || !row) continue;
      // Dividing by the plain reader's rate takes out the cost of the pipe: 580 pictures/s against
      // a floor of 600 gives 0.97, which meets the target, while 540 gives 0.90, which does not.
      const double ratio = row->run.picturesPerSecond / floor->run.picturesPerSecond;
      if (std::strcmp(label, "stdin") == 0) {
        std::printf("- %s flood, stdin / pipe floor: %.2f (target >= 0.95: %s)\n", mode->label, ratio,
                    verdict(ratio >= 0.95));
      } else {
        std::printf("- %s flood, %s / pipe floor: %.2f\n", mode->label, label, ratio);
      }
    }
  }

  if (const Row* now = find(rows, "stdin", kHd, Load::Paced)) {
    const double cpu = now->run.cpuPerSecond;
    std::printf("- 1920x1080 paced, stdin: %.3f processor s/s, %.2f of the earlier %.3f (target <= 0.50: %s)\n", cpu,
                cpu / kEarlierPaced1080CpuPerSecond, kEarlierPaced1080CpuPerSecond,
                verdict(cpu <= 0.5 * kEarlierPaced1080CpuPerSecond));
    // The old bridge ran in the same session, so this ratio compares two measurements from one
    // machine. Lower is better: 0.12 against 0.30 gives 0.40, which is met.
    if (const Row* old = find(rows, "stdin (old)", kHd, Load::Paced)) {
      const double ratio = cpu / old->run.cpuPerSecond;
      std::printf("  against the bridge of before in this run (%.3f): %.2f (target <= 0.50: %s)\n",
                  old->run.cpuPerSecond, ratio, verdict(ratio <= 0.5));
    }
  } else {
    std::printf("- 1920x1080 paced, stdin: not measured\n");
  }

  if (const Row* shm = find(rows, "shm", kUhd, Load::Paced)) {
    const RunFigures& f = shm->run;
    // Adds both counts from the card's record. The verdict below also wants zero drops in the
    // bridge's own status, so a single late or dropped picture in either place gives "NOT met".
    const uint64_t late = shm->latency ? shm->latency->late + shm->latency->dropped : 0;
    // The rate target is tested at 59.5, which leaves half a picture a second for measuring error:
    // 59.6 passes and 59.4 fails.
    std::printf("- 3840x2160 paced, shm: %.1f of 60 pictures/s (worst lag %.1f ms), %llu dropped reported, "
                "%.3f processor s/s (targets: 60/s %s, none late or dropped %s, <= 0.15 s/s %s)\n",
                f.picturesPerSecond, f.worstLagMs, static_cast<unsigned long long>(f.dropped), f.cpuPerSecond,
                verdict(f.picturesPerSecond >= 59.5), verdict(f.dropped == 0 && late == 0),
                verdict(f.cpuPerSecond <= 0.15));
  } else {
    std::printf("- 3840x2160 paced, shm: not measured\n");
  }

  for (const Row& row : rows) {
    // Without a picture seen in the record there is no worst latency to judge.
    if (!row.latency || !row.latency->failure.empty() || row.latency->seen == 0) continue;
    // A record running more than one period behind its clock blurs the latency read from it, so
    // the figure is printed without a verdict: 1.4 behind is not judged, 0.6 is.
    if (row.latency->cardBehind > 1.0) {
      std::printf("- latency, %s %s: worst %.2f frame periods, not judged: the card's record ran %.1f periods "
                  "behind its clock\n",
                  row.label.c_str(), row.mode->label, row.latency->worst, row.latency->cardBehind);
      continue;
    }
    std::printf("- latency, %s %s: worst %.2f frame periods (target <= 5: %s)\n", row.label.c_str(), row.mode->label,
                row.latency->worst, verdict(row.latency->worst <= 5.0));
  }
}

}  // namespace bench
