// The capture watchdog and the sign of life it watches.
//
// capLast is the steady-clock time (nanoseconds) of the latest sign of life from the card's
// input: --capture sets it once before it starts the watchdog, and every frame callback
// sets it again. The watchdog thread wakes every half second; once more than three seconds
// (3,000,000,001 ns or more) separate capLast from the clock, it sends the "went away"
// error as a Status packet and ends the process at once with exit code 3: no stop
// sequence, no exit handlers, nothing written after the error.
//
// Promises: capLast is safe from any thread. The watchdog ends only by ending the process;
// if standard output is blocked (the host stopped reading) it waits for the packet writer,
// as every other writer does, so the error never splits another packet.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string_view>

extern std::atomic<int64_t> capLast;

inline int64_t steadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The error the watchdog sends; the ellipsis is U+2026, so the text is 65 bytes.
inline constexpr std::string_view kWentAwayStatus =
    "{\"state\":\"error\",\"error\":\"The device went away. Reconnecting\xE2\x80\xA6\"}";

inline constexpr int64_t kCaptureWatchdogTickNs = 500'000'000;
inline constexpr int64_t kCaptureStallNs = 3'000'000'001;  // more than three seconds

// Whether the input counts as gone at `nowNs` when its last sign of life was at `lastNs`.
constexpr bool captureStalled(int64_t lastNs, int64_t nowNs) {
  return nowNs - lastNs >= kCaptureStallNs;
}

// The watchdog thread's body: never returns.
[[noreturn]] void captureWatchdog();

// Starts the watchdog thread and detaches it. False when the system refuses a new thread.
bool startCaptureWatchdog();
