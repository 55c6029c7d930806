#include <time.h>

#include "host/monotonic_sleep.h"

namespace host {

void sleepUntilMonotonic(uint64_t atNs) {
  // Relative sleeps, each measured again against the clock: an interrupted or short sleep
  // just goes round once more, and an oversleep never adds up, the moment being absolute.
  for (uint64_t now = monotonicNowNs(); now < atNs; now = monotonicNowNs()) {
    const uint64_t left = atNs - now;
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(left / 1000000000u);
    ts.tv_nsec = static_cast<long>(left % 1000000000u);
    nanosleep(&ts, nullptr);
  }
}

}  // namespace host
