/*
 * Drains standard input packet by packet until it ends, so the cost of the pipe can be measured
 * without a bridge behind it. Each decoded header decides whether the payload lands in one of
 * three rotating page buffers or in a vector.
 */
#include "floor_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "page_buffer.h"
#include "wire/packet_format.h"

namespace bench {

namespace {

void widenPipe(int fd) {
  long maximum = 1L << 20;
  if (std::FILE* file = std::fopen("/proc/sys/fs/pipe-max-size", "r")) {
    if (std::fscanf(file, "%ld", &maximum) != 1) maximum = 1L << 20;
    std::fclose(file);
  }
  // From 1048576 this tries 1048576, then 524288, down to 8192; if all are refused the pipe keeps
  // the size it had.
  for (long want = maximum; want > 4096; want /= 2) {
    if (::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(want)) >= 0) return;
  }
}

bool readExact(int fd, void* buffer, size_t n) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (n > 0) {
    const ssize_t got = ::read(fd, p, n);
    if (got < 0 && errno == EINTR) continue;
    // A read of 0 is end of input, so a packet cut short ends the run just as a clean end does.
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

int runFloorReader(size_t frameBytes) {
  widenPipe(0);
  PageBuffer pictures[3] = {PageBuffer(frameBytes), PageBuffer(frameBytes), PageBuffer(frameBytes)};
  std::vector<uint8_t> other;
  for (size_t pictureCount = 0;;) {
    uint8_t bytes[wire::kInHeaderBytes];
    if (!readExact(0, bytes, sizeof bytes)) return 0;
    const wire::InHeader header = wire::decodeInHeader(bytes);
    if (header.type == wire::kPlayVideo && header.length == frameBytes) {
      if (!readExact(0, pictures[pictureCount++ % 3].data(), frameBytes)) return 0;
    } else {
      other.resize(header.length);
      if (!readExact(0, other.data(), header.length)) return 0;
    }
  }
}

}  // namespace bench
