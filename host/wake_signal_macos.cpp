/*
 * A pipe stands in for the counter: notify() puts in a byte and drain() empties it.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "host/cloexec_pipe.h"
#include "host/wake_signal.h"

namespace host {

WakeSignal::WakeSignal() {
  int ends[2];
  if (!makeCloexecPipe(ends)) throw std::system_error(errno, std::generic_category(), "pipe");
  // Both ends must be non-blocking: the read end so that drain() stops at an empty pipe, the write
  // end so that notify() returns from a full one.
  for (const int fd : ends) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
      // Kept because close() may overwrite errno.
      const int problem = errno;
      ::close(ends[0]);
      ::close(ends[1]);
      throw std::system_error(problem, std::generic_category(), "pipe");
    }
  }
  read_ = ends[0];
  write_ = ends[1];
}

WakeSignal::~WakeSignal() {
  ::close(read_);
  ::close(write_);
}

void WakeSignal::notify() {
  const char one = 1;
  // Fails only when the pipe is full, and then it is readable anyway.
  [[maybe_unused]] const ssize_t ignored = ::write(write_, &one, 1);
}

void WakeSignal::drain() {
  char bytes[256];
  while (::read(read_, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace host
