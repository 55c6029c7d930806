/*
 * Answers the pipe questions with Linux calls, turning a failed capacity query into 0 and an
 * unreadable limit into a default.
 */
#include <fcntl.h>

#include <cstdio>

#include "host/pipe_pages.h"

namespace host {

namespace {

ssize_t lendWithVmsplice(int fd, const iovec* pieces, unsigned long count) {
  // SPLICE_F_NONBLOCK makes a full pipe answer EAGAIN, which PacketOutput::writeLent waits out
  // with poll before trying the rest again.
  return ::vmsplice(fd, pieces, count, SPLICE_F_NONBLOCK);
}

}  // namespace

PageLender systemPageLender() { return lendWithVmsplice; }

uint64_t pipeCapacity(int fd) {
  const int size = ::fcntl(fd, F_GETPIPE_SZ);
  return size > 0 ? static_cast<uint64_t>(size) : 0;
}

// 1 MiB, the kernel's default limit, when the setting cannot be read.
uint64_t largestUnprivilegedPipe() {
  uint64_t largest = uint64_t{1} << 20;
  if (std::FILE* file = std::fopen("/proc/sys/fs/pipe-max-size", "r")) {
    unsigned long value = 0;
    if (std::fscanf(file, "%lu", &value) == 1 && value > 0) largest = value;
    std::fclose(file);
  }
  return largest;
}

}  // namespace host
