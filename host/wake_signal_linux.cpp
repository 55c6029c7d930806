#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "host/wake_signal.h"

namespace host {

WakeSignal::WakeSignal() {
  read_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (read_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  write_ = read_;
}

WakeSignal::~WakeSignal() { ::close(read_); }

void WakeSignal::notify() {
  const uint64_t one = 1;
  // Only fails when the counter is about to overflow, and then it is readable anyway.
  [[maybe_unused]] const ssize_t ignored = ::write(write_, &one, sizeof one);
}

void WakeSignal::drain() {
  uint64_t count;
  while (::read(read_, &count, sizeof count) > 0) {
  }
}

}  // namespace host
