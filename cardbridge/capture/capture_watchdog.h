// The capture watchdog: a detached thread that wakes every half second and, once the
// input's heartbeat (heartbeat.h) is more than three seconds old, sends the "went away"
// error as a Status packet and ends the process at once with exit code 3: no stop
// sequence, no exit handlers, nothing written after the error. Only time in which the
// process ran counts (watchdog_allowance.h), and a packet write that still moves (a host
// reading slowly, channel.h packetProgressNs) counts as life: the card is judged by the
// card, a host that stops reading by its three seconds.
//
// Promises: the watchdog ends the process, or returns without a word once the stop sequence
// has claimed the end (heartbeat.h): a host never sees both "stopped" and the error. If
// standard output is blocked (the host stopped reading) it waits for the packet writer, as
// every other writer does, so the error never splits another packet.
#pragma once

#include <cstdint>

namespace cardbridge {

inline constexpr int64_t kCaptureWatchdogTickNs = 500'000'000;

// The watchdog thread's body: returns only when the capture ended normally.
void captureWatchdog();

// Starts the watchdog thread and detaches it. False when the system refuses a new thread.
bool startCaptureWatchdog();

}  // namespace cardbridge
