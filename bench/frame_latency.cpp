/*
 * Measures and compares two playouts of the same pictures at several phases of the card's period,
 * then judges the difference. runFrameLatency makes the rows, with both playouts in each;
 * printFrameLatency prints them while gathering consecutive rows of one path and rate into a
 * Pooled. It then sorts the pools for the second table, and the summary reads them in that sorted
 * state. The comparisons take sorted, non-empty sets, so the usable and empty checks must come
 * before them.
 */
#include "frame_latency.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace bench {

namespace {

const char* verdict(bool met) { return met ? "met" : "NOT met"; }

bool usable(const LatencyFigures& f) { return f.failure.empty() && f.seen > 0; }
// A card more than one period behind its own clock shows pictures late whatever the playout, so
// such a run is printed but not held against the target.
bool judged(const LatencyFigures& f) { return usable(f) && f.cardBehind <= 1.0; }

// Needs a sorted, non-empty set. For an even count it takes the upper of the two middle values:
// index 2 of 4.
double medianOf(const std::vector<double>& sorted) { return sorted[sorted.size() / 2]; }

std::string figures(const LatencyFigures& f) {
  if (!f.failure.empty()) return f.failure;
  if (f.seen == 0) return "none seen";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f / %.2f", f.median, f.worst);
  return text;
}

// --sync less default, median and worst, of two sorted sets of latencies.
struct Difference {
  double median = 0, worst = 0;
};

// Both sets must be sorted and non-empty. The worst is the difference of the two maxima, not the
// largest difference between matching pictures: {4.0, 4.2, 4.9} against {4.5, 5.0, 5.6} gives
// +0.80 median and +0.70 worst.
Difference differenceOf(const std::vector<double>& plain, const std::vector<double>& sync) {
  return {medianOf(sync) - medianOf(plain), sync.back() - plain.back()};
}

// The extra half digit makes the verdict agree with the printed figure: 1.004 prints as +1.00 and
// passes, 1.006 prints as +1.01 and fails.
bool withinAllowance(const Difference& d) {
  return d.median <= kSyncAllowancePeriods + kJudgedPrecision && d.worst <= kSyncAllowancePeriods + kJudgedPrecision;
}

// The pictures of every phase of one path and rate, per playout, and the worst phase.
struct Pooled {
  // Points into the caller's rows, which must outlive the pool and not be moved.
  const FrameLatencyRow* first = nullptr;
  std::vector<double> plain, sync, plainFromStart, syncFromStart;
  bool failed = false;
  int judgedPhases = 0, phases = 0;
  // Starts far below any real difference, so the first judged phase replaces it. With no judged
  // phase the summary leaves before printing it.
  Difference worstPhase{-1e9, -1e9}, worstPhaseFromStart{-1e9, -1e9};  // over the judged phases
};

void append(std::vector<double>& to, const std::vector<double>& from) { to.insert(to.end(), from.begin(), from.end()); }

}  // namespace

std::vector<FrameLatencyRow> runFrameLatency(const Programs& programs, const std::vector<Path>& paths, int phases,
                                             double seconds) {
  std::vector<FrameLatencyRow> rows;
  for (Path path : paths) {
    // The floor reader shows no pictures, so it has no latency to measure.
    if (path == Path::Floor) continue;
    for (const ModeSize* mode : {&kHd, &kHd50}) {
      for (int i = 0; i < phases; ++i) {
        // The cast keeps the division from truncating to 0. Four phases give 0, 0.25, 0.5 and
        // 0.75; 1 is left out, being the same point of the period as 0.
        FrameLatencyRow row{path, mode, static_cast<double>(i) / phases, {}, {}};
        // Each playout goes first at every other phase, so neither always meets the machine
        // as the other left it.
        for (bool sync : i % 2 == 0 ? std::vector<bool>{false, true} : std::vector<bool>{true, false}) {
          (sync ? row.sync : row.plain) = runLatency(programs, *mode, path, seconds, framePlan(*mode, sync, row.phase));
        }
        std::fprintf(stderr, "  done: latency a picture a frame, %s %s %g/s, phase %.3f\n", pathName(path),
                     mode->label, mode->fps, row.phase);
        rows.push_back(std::move(row));
      }
    }
  }
  return rows;
}

void printFrameLatency(const std::vector<FrameLatencyRow>& rows) {
  if (rows.empty()) return;
  std::printf(
      "\nlatency of a host writing a picture a frame, default playout and --sync: from the end of the write to the "
      "start of the frame period that showed it, in frame periods; phase: where in the card's frame period each "
      "write started\n\n"
      "| path | mode | rate | phase | default median / worst | --sync median / worst | --sync less default, median / "
      "worst | the same from the write's start | write ms, default / --sync | seen, default / --sync | late + "
      "dropped | card behind, periods | write lag ms |\n"
      "|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  std::vector<Pooled> pools;  // one per path and rate, in order
  for (const FrameLatencyRow& row : rows) {
    // Only the last pool is compared, so rows of one path and rate must be adjacent, as
    // runFrameLatency makes them. Modes are compared by address, which works because rows point at
    // the shared constants.
    if (pools.empty() || pools.back().first->path != row.path || pools.back().first->mode != row.mode) {
      pools.push_back(Pooled{});
      pools.back().first = &row;
    }
    Pooled& pool = pools.back();
    ++pool.phases;
    const LatencyFigures &p = row.plain, &s = row.sync;
    std::string fromEnd, fromStart;
    // Both runs must be usable before either is pooled, so the two pools cover the same phases.
    // runLatency has already sorted the sets compared here.
    if (usable(p) && usable(s)) {
      const Difference end = differenceOf(p.periods, s.periods);
      const Difference start = differenceOf(p.fromWriteStart, s.fromWriteStart);
      const char* note = judged(p) && judged(s) ? "" : " (not judged)";
      char text[64];
      std::snprintf(text, sizeof text, "%+.2f / %+.2f%s", end.median, end.worst, note);
      fromEnd = text;
      std::snprintf(text, sizeof text, "%+.2f / %+.2f%s", start.median, start.worst, note);
      fromStart = text;
      // Phases marked "not judged" are pooled as well; they are kept out of the worst phase below.
      append(pool.plain, p.periods);
      append(pool.sync, s.periods);
      append(pool.plainFromStart, p.fromWriteStart);
      append(pool.syncFromStart, s.fromWriteStart);
      if (judged(p) && judged(s)) {
        ++pool.judgedPhases;
        // Median and worst are raised separately and may come from different phases: +0.20 / +0.90
        // and +0.50 / +0.40 give +0.50 / +0.90.
        pool.worstPhase = {std::max(pool.worstPhase.median, end.median), std::max(pool.worstPhase.worst, end.worst)};
        pool.worstPhaseFromStart = {std::max(pool.worstPhaseFromStart.median, start.median),
                                    std::max(pool.worstPhaseFromStart.worst, start.worst)};
      }
    } else {
      // One unusable run is enough to fail the target of this path and rate, even when the other
      // phases are good.
      pool.failed = true;
    }
    std::printf("| %s | %s | %g/s | %.3f | %s | %s | %s | %s | %.2f / %.2f | %zu of %zu / %zu of %zu | %llu / %llu | "
                "%.2f / %.2f | %.1f / %.1f |\n",
                pathName(row.path), row.mode->label, row.mode->fps, row.phase, figures(p).c_str(),
                figures(s).c_str(), fromEnd.c_str(), fromStart.c_str(), p.medianWriteMs, s.medianWriteMs, p.seen,
                p.sent, s.seen, s.sent, static_cast<unsigned long long>(p.late + p.dropped),
                static_cast<unsigned long long>(s.late + s.dropped), p.cardBehind, s.cardBehind, p.worstWriteLagMs,
                s.worstWriteLagMs);
  }

  std::printf(
      "\nall phases pooled (a host's phase against the card is wherever it happens to be), from the end of the "
      "write:\n\n"
      "| path | mode | rate | pictures, default / --sync | default median / worst | --sync median / worst | "
      "--sync less default, median / worst | the same in ms | the same from the write's start |\n"
      "|---|---|---|---|---|---|---|---|---|\n");
  for (Pooled& pool : pools) {
    const FrameLatencyRow& first = *pool.first;
    // Guards medianOf and back() below, which need at least one picture in each set.
    if (pool.plain.empty() || pool.sync.empty()) {
      std::printf("| %s | %s | %g/s | no run of both went through | | | | | |\n", pathName(first.path),
                  first.mode->label, first.mode->fps);
      continue;
    }
    // Pooling joined several sorted sets end to end, which is not sorted as a whole. Sorting in
    // place also serves the summary, which takes medians from the same pools.
    for (auto* set : {&pool.plain, &pool.sync, &pool.plainFromStart, &pool.syncFromStart}) {
      std::sort(set->begin(), set->end());
    }
    const Difference end = differenceOf(pool.plain, pool.sync);
    const Difference start = differenceOf(pool.plainFromStart, pool.syncFromStart);
    // Converts periods to milliseconds: at 50 pictures a second a period is 20 ms, so +0.50
    // periods prints as +10.0.
    const double ms = first.mode->periodNs() / 1e6;
    std::printf("| %s | %s | %g/s | %zu / %zu | %.2f / %.2f | %.2f / %.2f | %+.2f / %+.2f | %+.1f / %+.1f | %+.2f / "
                "%+.2f |\n",
                pathName(first.path), first.mode->label, first.mode->fps, pool.plain.size(), pool.sync.size(),
                medianOf(pool.plain), pool.plain.back(), medianOf(pool.sync), pool.sync.back(), end.median, end.worst,
                end.median * ms, end.worst * ms, start.median, start.worst);
  }

  std::printf("\nsummary, a picture a frame:\n");
  for (const Pooled& pool : pools) {
    const FrameLatencyRow& first = *pool.first;
    const char* path = pathName(first.path);
    const double fps = first.mode->fps;
    // Pictures may have been pooled without any phase being judged, and the worst phase would then
    // still hold its starting value.
    if (pool.plain.empty() || pool.sync.empty() || pool.judgedPhases == 0) {
      std::printf("- %s %g/s: --sync against the default not measured (target NOT met)\n", path, fps);
      continue;
    }
    const Difference end = differenceOf(pool.plain, pool.sync);
    const Difference start = differenceOf(pool.plainFromStart, pool.syncFromStart);
    // Every phase has to be judged: 3 of 4 fails even when the differences are small. The worst
    // phase is checked beside the pool because pooling can hide one bad phase among good ones.
    const bool met = !pool.failed && pool.judgedPhases == pool.phases && withinAllowance(start) &&
                     withinAllowance(pool.worstPhaseFromStart);
    std::printf("- %s %g/s, --sync less default from the write's start: pooled %+.2f median / %+.2f worst periods, "
                "at the worst phase %+.2f / %+.2f, %d of %d phases judged (target at most %+.0f: %s); from the "
                "write's end pooled %+.2f / %+.2f, at the worst phase %+.2f / %+.2f\n",
                path, fps, start.median, start.worst, pool.worstPhaseFromStart.median, pool.worstPhaseFromStart.worst,
                pool.judgedPhases, pool.phases, kSyncAllowancePeriods, verdict(met), end.median, end.worst,
                pool.worstPhase.median, pool.worstPhase.worst);
    // The earlier figures were taken on standard input at 1080p60, so no other path or rate is set
    // against them. This line informs and does not change the verdict.
    if (first.path == Path::Stdin && first.mode == &kHd) {
      std::printf("  default, from the write's end, pooled %.2f / %.2f periods against %.2f / %.2f of the spread "
                  "host in bench/README.md\n",
                  medianOf(pool.plain), pool.plain.back(), kEarlierSpreadLatencyMedian, kEarlierSpreadLatencyWorst);
    }
  }
}

}  // namespace bench
