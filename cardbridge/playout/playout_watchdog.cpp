#include "cardbridge/playout/playout_watchdog.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include "cardbridge/channel.h"
#include "cardbridge/playout/clock_line.h"
#include "cardbridge/exit_codes.h"
#include "cardbridge/status_texts.h"
#include "cardbridge/mono_clock.h"
#include "cardbridge/watchdog_allowance.h"

namespace cardbridge {

WatchdogPass watchdogPass(uint64_t tick, int64_t nowMs, int64_t lastCompletionMs,
                          uint64_t dropped, uint64_t lastReported) {
  WatchdogPass pass;
  if (nowMs - lastCompletionMs > kStallLimitMs) {
    pass.stalled = true;
    return pass;
  }
  // Every second tick: the 2nd, 4th, ... pass.
  if (tick % 2 == 1 && dropped != lastReported) pass.report = dropped;
  return pass;
}

std::string droppedStatus(uint64_t count) {
  return "{\"dropped\":" + std::to_string(count) + "}";
}

void runWatchdog(Shared& shared) {
  if (shared.stop.load()) return;
  uint64_t tick = 0;
  uint64_t lastReported = 0;
  ClockLines clockLines;
  WatchdogAllowance allowance;
  for (;;) {
    const int64_t sleptAtNs = monoNs();
    {
      // A tick, or less when the stop sequence wakes us: it then waits on nothing of ours.
      const auto tickEnds = std::chrono::steady_clock::now() +
                            std::chrono::nanoseconds(kPlayoutWatchdogTickNs);
      base::MutexLock lock(shared.stopMu);
      while (!shared.stop.load() && shared.stopWake.waitUntil(shared.stopMu, tickEnds) !=
                                        std::cv_status::timeout) {
      }
      if (shared.stop.load()) return;
    }
    const int64_t nowNs = monoNs();
    // A process that was frozen judges the card only from its resume on.
    allowance.woke(sleptAtNs, kPlayoutWatchdogTickNs, nowNs);
    const int64_t lastCompletionMs =
        allowance.silentSince(shared.lastCompletionMs.load() * 1'000'000) / 1'000'000;
    const WatchdogPass pass = watchdogPass(tick, nowNs / 1'000'000, lastCompletionMs,
                                           shared.dropped.load(), lastReported);
    if (pass.stalled) {
      // The card is gone or no longer calls back: nothing left is worth tidying, and the
      // main thread may be stuck in a read or inside the driver. The process ends still
      // holding the line lock, so no free-slot or other line can follow the error.
      printLastStatusAndExit(kWentAwayStatus, kExitGone);
    }
    if (pass.report) {
      printStatus(droppedStatus(*pass.report));
      lastReported = *pass.report;
    }
    if (shared.clockReported.load()) {
      ClockReading reading;
      reading.settled = shared.clockSettled.load();
      reading.ppmTenths = shared.clockPpmTenths.load();
      reading.reference = static_cast<Reference>(shared.clockReference.load());
      reading.silence = shared.silenceFrames.load();
      reading.cut = shared.cutFrames.load();
      reading.unshown = shared.unshownPictures.load();
      if (const auto line = clockLines.due(reading, monoMs())) printStatus(*line);
    }
    const bool stopping = shared.stop.load();
    ++tick;
    if (stopping) return;
  }
}

}  // namespace cardbridge
