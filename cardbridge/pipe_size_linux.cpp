#include "cardbridge/pipe_size.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

namespace cardbridge {

namespace {

// The largest buffer an unprivileged process may ask for; 1 MiB when it cannot be read.
long systemMaximum() {
  long maximum = 1L << 20;
  if (std::FILE* file = std::fopen("/proc/sys/fs/pipe-max-size", "r")) {
    long value = 0;
    if (std::fscanf(file, "%ld", &value) == 1 && value > 0) maximum = value;
    std::fclose(file);
  }
  return maximum;
}

}  // namespace

long widenPipe(int fd) {
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) return -1;
  const long current = ::fcntl(fd, F_GETPIPE_SZ);
  if (current < 0) return -1;
  // The user's share of pipe memory may be used up: try smaller sizes before giving up.
  for (long want = systemMaximum(); want > current; want /= 2) {
    const int got = ::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(want));
    if (got >= 0) return got;
  }
  return current;
}

}  // namespace cardbridge
