#include "base/std_streams.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace base {

namespace {

bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// Waits until `fd` is ready for `events`, or reports a hang-up or error (which the next
// read or write then reports in its own way). False only when poll itself fails.
bool waitFor(int fd, short events) {
  pollfd one{fd, events, 0};
  for (;;) {
    const int ready = ::poll(&one, 1, -1);
    if (ready > 0) {
      if (one.revents & POLLNVAL) {
        errno = EBADF;
        return false;
      }
      return true;
    }
    if (ready < 0 && errno != EINTR) return false;
  }
}

}  // namespace

void openStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower descriptors are open by now, so this lands on `fd` itself.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

ssize_t readSome(int fd, void* buffer, size_t n) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer, n);
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    if (!wouldBlock(errno) || !waitFor(fd, POLLIN)) return -1;
  }
}

bool writeWhole(int fd, iovec* pieces, int count) {
  // Empty pieces at the front carry nothing; skipping them keeps the count honest.
  while (count > 0 && pieces->iov_len == 0) {
    ++pieces;
    --count;
  }
  while (count > 0) {
    const ssize_t step = ::writev(fd, pieces, count);
    if (step < 0) {
      if (errno == EINTR) continue;
      if (!wouldBlock(errno) || !waitFor(fd, POLLOUT)) return false;
      continue;
    }
    // Skip what went out: whole pieces, then part of the next.
    size_t done = static_cast<size_t>(step);
    while (count > 0 && done >= pieces->iov_len) {
      done -= pieces->iov_len;
      ++pieces;
      --count;
    }
    if (count > 0) {
      pieces->iov_base = static_cast<uint8_t*>(pieces->iov_base) + done;
      pieces->iov_len -= done;
    }
  }
  return true;
}

bool writeWhole(int fd, const void* data, size_t n) {
  iovec piece{const_cast<void*>(data), n};
  return writeWhole(fd, &piece, 1);
}

}  // namespace base
