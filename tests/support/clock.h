// The monotonic clock as tests read it: nanoseconds of the steady clock, comparable with
// the times the programs under test take from the same clock.
#pragma once

#include <chrono>
#include <cstdint>

namespace testsupport {

inline int64_t steadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace testsupport
