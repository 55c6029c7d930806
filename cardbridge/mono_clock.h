// The monotonic clock the playout path measures time with: nanoseconds, and whole
// milliseconds (nanoseconds divided by 1,000,000, rounded toward zero). Safe from any thread.
#pragma once

#include <chrono>
#include <cstdint>

namespace cardbridge {

inline int64_t monoNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

inline int64_t monoMs() { return monoNs() / 1000000; }

}  // namespace cardbridge
