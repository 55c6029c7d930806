#include "tvsender/platform/change_filter.h"

namespace tvsender::platform {

void ChangeFilter::check() {
  // Reading and reporting under one hold of the lock: two notices of one change cannot
  // both see the old value as the last reported one.
  base::MutexLock lock(mu_);
  if (stopped_) return;
  bool value = read_();
  if (lastReported_ == value) return;
  lastReported_ = value;
  report_();
}

void ChangeFilter::stop() {
  base::MutexLock lock(mu_);
  stopped_ = true;
}

}  // namespace tvsender::platform
