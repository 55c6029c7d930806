/*
 * Anchors the schedule at the first call, so that call never waits.
 */
#include "host/pacer.h"

#include "host/monotonic_sleep.h"

namespace host {

void RealtimePacer::waitUntil(uint64_t dueNs) {
  if (!started_) {
    started_ = true;
    startNs_ = monotonicNowNs() - dueNs;
  }
  sleepUntilMonotonic(startNs_ + dueNs);
}

}  // namespace host
