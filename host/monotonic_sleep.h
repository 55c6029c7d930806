// Sleeping until a moment of the monotonic clock (CLOCK_MONOTONIC, in nanoseconds). Two
// sides: one absolute sleep with clock_nanosleep(2) (monotonic_sleep_linux.cpp), and
// relative nanosleep(2) in a loop against the clock (monotonic_sleep_macos.cpp, where
// clock_nanosleep does not exist); the clock itself is read the same way on both
// (monotonic_clock.cpp).
//
// Promises: returns no earlier than `atNs` on the clock monotonicNowNs() reads; a moment
// already past returns at once; a signal that interrupts the sleep only sleeps again to
// the same moment. Any thread may call.
#pragma once

#include <cstdint>

namespace host {

uint64_t monotonicNowNs();
void sleepUntilMonotonic(uint64_t atNs);

}  // namespace host
