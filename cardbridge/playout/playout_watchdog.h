// The playout watchdog: a thread that checks once a second that the card still completes
// frames, and every second tick reports the count of late or dropped frames when it has
// changed.
//
// Promises: a gap of more than 3000 ms since the last completion writes the "went away"
// line and ends the process at once with exit code 3, without any clean-up. Only time in
// which the process ran counts (watchdog_allowance.h): after a freeze the card gets its
// 3000 ms again from the resume. The stall check
// comes before the stop check in every pass. With --sync it also writes the clock line when
// one is due (clock_line.h), after the dropped line. The thread reads only the atomics of
// Shared and never takes its lock. It ends at the end of the pass in which it sees `stop`,
// or at once when the stop sequence wakes it from its tick (stopPlayout).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cardbridge/playout/playout_state.h"

namespace cardbridge {

inline constexpr int64_t kStallLimitMs = 3000;
inline constexpr int64_t kPlayoutWatchdogTickNs = 1'000'000'000;

// What one pass decides, from the clock and the shared counters.
struct WatchdogPass {
  bool stalled = false;
  std::optional<uint64_t> report;  // a count to write as "dropped"
};

// Pass number `tick` (0 for the first) at `nowMs`; `lastReported` is the count written last.
WatchdogPass watchdogPass(uint64_t tick, int64_t nowMs, int64_t lastCompletionMs,
                          uint64_t dropped, uint64_t lastReported);

// The "dropped" line for `count`.
std::string droppedStatus(uint64_t count);

// The thread's body: ticks until it sees `shared.stop`, or ends the process on a stall.
void runWatchdog(Shared& shared = G) EXCLUDES(shared.mu, shared.stopMu);

}  // namespace cardbridge
