#include "host/clock_source.h"

namespace host {

void ClockMailbox::offer(const ClockLine& line) {
  base::MutexLock lock(mutex_);
  latest_ = line;
}

std::optional<ClockLine> ClockMailbox::newLine() {
  base::MutexLock lock(mutex_);
  std::optional<ClockLine> line;
  line.swap(latest_);
  return line;
}

}  // namespace host
