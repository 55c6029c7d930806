#include "host/fd_io.h"

#include <sys/uio.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/std_streams.h"

namespace host {

size_t readUpTo(int fd, void* buffer, size_t n, std::string* error) {
  auto* at = static_cast<uint8_t*>(buffer);
  size_t got = 0;
  while (got < n) {
    const ssize_t step = base::readSome(fd, at + got, n - got);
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
  if (base::writeWhole(fd, data, n)) return true;
  if (error) *error = errnoText(errno);
  return false;
}

bool writeAllPieces(int fd, iovec* pieces, int count, std::string* error) {
  if (base::writeWhole(fd, pieces, count)) return true;
  if (error) *error = errnoText(errno);
  return false;
}

std::string errnoText(int number) { return std::strerror(number); }

}  // namespace host
