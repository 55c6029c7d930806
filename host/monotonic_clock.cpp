// The monotonic clock both sides of the sleep read: clock_gettime exists on both systems.
#include <time.h>

#include "host/monotonic_sleep.h"

namespace host {

uint64_t monotonicNowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace host
