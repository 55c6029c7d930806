#include "host/clock_pacer.h"

#include <algorithm>

#include "host/monotonic_sleep.h"

namespace host {

void ClockPacer::waitUntil(uint64_t dueNs) {
  sleepUntilMonotonic(hostDueNs(dueNs, monotonicNowNs()));
}

uint64_t ClockPacer::hostDueNs(uint64_t dueNs, uint64_t nowNs) {
  if (!started_) {
    started_ = true;
    schedule_.anchor(nowNs, dueNs);
    lastDueNs_ = nowNs;
  }
  if (source_) {
    if (auto line = source_->newLine()) {
      schedule_.follow(line->ppb, std::max(nowNs, lastDueNs_));
      ++linesTaken_;
      lastLine_ = line;
    }
  }
  lastDueNs_ = schedule_.dueNs(dueNs);
  return lastDueNs_;
}

void ClockPacer::restart(uint64_t dueNs, uint64_t nowNs) {
  started_ = true;
  schedule_.anchor(nowNs, dueNs);
  lastDueNs_ = nowNs;
}

std::string ClockPacer::followedText() const {
  return "clock lines " + std::to_string(linesTaken_) +
         (lastLine_ ? " (last " + ppmText(lastLine_->ppb) + " ppm)" : "");
}

}  // namespace host
