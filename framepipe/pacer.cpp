#include "framepipe/pacer.h"

#include <time.h>

#include <cerrno>

namespace framepipe {

namespace {

uint64_t nowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace

void RealtimePacer::waitUntil(uint64_t dueNs) {
  if (!started_) {
    started_ = true;
    startNs_ = nowNs() - dueNs;
  }
  const uint64_t at = startNs_ + dueNs;
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(at / 1000000000u);
  ts.tv_nsec = static_cast<long>(at % 1000000000u);
  // Absolute sleep: a signal that interrupts it simply sleeps again to the same moment.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

}  // namespace framepipe
