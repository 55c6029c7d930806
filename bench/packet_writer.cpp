/*
 * Builds a packet header and writes it with its payload to a descriptor. Both public functions go
 * through writeAll(), which carries on after short or interrupted writes, so packets stay whole on
 * the stream.
 */
#include "packet_writer.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "wire/packet_format.h"

namespace bench {

namespace {

// Uses up the caller's iovec array as it goes, so the array cannot be reused afterwards.
bool writeAll(int fd, struct iovec* iov, int count) {
  while (count > 0) {
    ssize_t n = ::writev(fd, iov, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // With parts of 16 and 100 bytes and 50 written, the first part is skipped, n falls to 34, and
    // the second part resumes at byte 34 with 66 left.
    while (count > 0 && static_cast<size_t>(n) >= iov->iov_len) {
      n -= static_cast<ssize_t>(iov->iov_len);
      ++iov;
      --count;
    }
    if (count > 0) {
      iov->iov_base = static_cast<char*>(iov->iov_base) + n;
      iov->iov_len -= static_cast<size_t>(n);
    }
  }
  return true;
}

std::array<uint8_t, wire::kInHeaderBytes> headerFor(uint32_t type, uint64_t length) {
  wire::InHeader header;
  header.type = type;
  header.length = static_cast<uint32_t>(length);
  return wire::encodeInHeader(header);
}

}  // namespace

bool writePacket(int fd, uint32_t type, const void* payload, size_t length) {
  auto head = headerFor(type, length);
  struct iovec iov[2] = {{head.data(), head.size()}, {const_cast<void*>(payload), length}};
  return writeAll(fd, iov, length ? 2 : 1);
}

bool writeLongPacket(int fd, uint32_t type, uint64_t length, const uint8_t* piece, size_t pieceBytes) {
  auto head = headerFor(type, length);
  struct iovec first[1] = {{head.data(), head.size()}};
  if (!writeAll(fd, first, 1)) return false;
  // pieceBytes must not be 0, or `left` would never shrink. The last piece is cut to what remains.
  for (uint64_t left = length; left > 0;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left, pieceBytes));
    struct iovec part[1] = {{const_cast<uint8_t*>(piece), n}};
    if (!writeAll(fd, part, 1)) return false;
    left -= n;
  }
  return true;
}

}  // namespace bench
