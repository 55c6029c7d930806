#include "tvsender/std_streams.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace tvsender {

void openStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower descriptors are open by now, so this lands on `fd` itself.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

bool writeWhole(int fd, const void* data, size_t n) {
  const char* at = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t step = write(fd, at, n);
    if (step >= 0) {
      at += step;
      n -= static_cast<size_t>(step);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    // Full: wait until the reader has taken some.
    pollfd one{fd, POLLOUT, 0};
    while (poll(&one, 1, -1) < 0) {
      if (errno != EINTR) return false;
    }
    if (one.revents & POLLNVAL) {
      errno = EBADF;
      return false;
    }
  }
  return true;
}

}  // namespace tvsender
