/*
 * Read and write loops that carry on after short transfers and EINTR, so callers can deal in whole
 * buffers. A failure puts the errno text in the optional error string, which is left untouched
 * otherwise.
 */
#include "tools/fd_io.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

// A count below n means the end of the data or a failure; only the error text tells them apart, so
// pass an empty string and check it.
size_t readUpTo(int fd, void* buffer, size_t n, std::string* error) {
  auto* at = static_cast<uint8_t*>(buffer);
  size_t got = 0;
  while (got < n) {
    const ssize_t step = ::read(fd, at + got, n - got);
    if (step < 0 && errno == EINTR) continue;
    if (step < 0) {
      if (error) *error = errnoText(errno);
      break;
    }
    if (step == 0) break;
    got += static_cast<size_t>(step);
  }
  return got;
}

bool writeAll(int fd, const void* data, size_t n, std::string* error) {
  const auto* at = static_cast<const uint8_t*>(data);
  while (n > 0) {
    const ssize_t step = ::write(fd, at, n);
    if (step < 0 && errno == EINTR) continue;
    if (step < 0) {
      if (error) *error = errnoText(errno);
      return false;
    }
    at += step;
    n -= static_cast<size_t>(step);
  }
  return true;
}

bool writeAllPieces(int fd, iovec* pieces, int count, std::string* error) {
  while (count > 0) {
    const ssize_t step = ::writev(fd, pieces, count);
    if (step < 0 && errno == EINTR) continue;
    if (step < 0) {
      if (error) *error = errnoText(errno);
      return false;
    }
    // Skip what went out: whole pieces, then part of the next.
    size_t done = static_cast<size_t>(step);
    // With pieces of 16 and 100 bytes and 50 written, the second continues at offset 34 with 66
    // left. The >= also steps over empty pieces, which would otherwise keep the loop going
    // forever.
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

std::string errnoText(int number) { return std::strerror(number); }
