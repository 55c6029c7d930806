/*
 * Sleeps until each picture's due time, counted from a start that the first call fixes.
 */
#include "framepipe/pacer.h"

#include "framepipe/monotonic_sleep.h"

namespace framepipe {

void RealtimePacer::waitUntil(uint64_t dueNs) {
  if (!started_) {
    started_ = true;
    startNs_ = monotonicNowNs() - dueNs;
  }
  sleepUntilMonotonic(startNs_ + dueNs);
}

}  // namespace framepipe
