// The capture's sign of life: capLast is the monotonic time (nanoseconds, mono_clock.h) of
// the latest sign of life from the card's input. --capture sets it once before it starts
// the watchdog, and every frame callback sets it again; the watchdog reads it.
//
// The end of a capture is told once: by the stop sequence ("stopped") or by the watchdog
// (the "went away" error), whichever claims it first; the other then says nothing.
//
// Promises: capLast and the claim are safe from any thread. The input counts as gone once
// more than three seconds (3,000,000,001 ns or more) separate capLast from the clock.
// claimCaptureEnd answers true exactly once after resetCaptureEnd.
#pragma once

#include <atomic>
#include <cstdint>

namespace cardbridge {

extern std::atomic<int64_t> capLast;
extern std::atomic<bool> capEndClaimed;

// Makes the end of a new capture claimable again (once, before its watchdog starts).
inline void resetCaptureEnd() { capEndClaimed.store(false); }
// True for the first caller only: it tells the host how the capture ended.
inline bool claimCaptureEnd() { return !capEndClaimed.exchange(true); }

inline constexpr int64_t kCaptureStallNs = 3'000'000'001;  // more than three seconds

// Whether the input counts as gone at `nowNs` when its last sign of life was at `lastNs`.
constexpr bool captureStalled(int64_t lastNs, int64_t nowNs) {
  return nowNs - lastNs >= kCaptureStallNs;
}

}  // namespace cardbridge
