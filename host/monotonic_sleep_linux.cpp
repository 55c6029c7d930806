#include <time.h>

#include <cerrno>

#include "host/monotonic_sleep.h"

namespace host {

void sleepUntilMonotonic(uint64_t atNs) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(atNs / 1000000000u);
  ts.tv_nsec = static_cast<long>(atNs % 1000000000u);
  // Absolute sleep: a signal that interrupts it simply sleeps again to the same moment.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

}  // namespace host
