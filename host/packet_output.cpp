#include "host/packet_output.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "host/fd_io.h"
#include "host/pipe_pages.h"
#include "base/std_streams.h"
#include "wire/packet_format.h"

namespace host {

namespace {

// The answers that mean "this descriptor or system does not lend pages", as opposed to a
// failing output.
bool refused(int error) { return error == EINVAL || error == ENOSYS || error == EBADF; }

std::array<uint8_t, wire::kInHeaderBytes> inHeader(uint32_t type, uint64_t length) {
  return wire::encodeInHeader(
      wire::InHeader{wire::kPacketMagic, type, static_cast<uint32_t>(length), 0});
}

}  // namespace

PacketOutput::PacketOutput(int fd, bool mayLend, Lender lender)
    : fd_(fd), lender_(lender ? lender : systemPageLender()) {
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) return;
  // The pipe is left at the size it has: a larger one measured slower for the reader,
  // whose copies then come from pages long out of the processor's cache. The reader may
  // still widen it, which the largest size allows for.
  largest_ = std::max(capacity(), largestUnprivilegedPipe());
  lending_ = mayLend && lender_ != nullptr && largest_ > 0;
}

bool PacketOutput::writePacket(uint32_t type, const iovec* payload, int count,
                               std::string* error) {
  if (count < 0 || count > kMostPayloadPieces) {
    if (error) *error = "a payload in more pieces than a packet takes";
    return false;
  }
  iovec pieces[1 + kMostPayloadPieces];
  uint64_t n = 0;
  for (int i = 0; i < count; ++i) {
    pieces[1 + i] = payload[i];
    n += payload[i].iov_len;
  }
  auto header = inHeader(type, n);
  pieces[0] = {header.data(), header.size()};
  return write(pieces, 1 + count, error);
}

bool PacketOutput::writePacket(uint32_t type, const void* payload, size_t n, std::string* error) {
  const iovec piece{const_cast<void*>(payload), n};
  return writePacket(type, &piece, n ? 1 : 0, error);
}

bool PacketOutput::writeLentPacket(uint32_t type, const void* payload, size_t n,
                                   std::string* error) {
  return writeHeader(type, static_cast<uint32_t>(n), error) && writeLent(payload, n, error);
}

bool PacketOutput::writeHeader(uint32_t type, uint32_t length, std::string* error) {
  auto header = inHeader(type, length);
  return write(header.data(), header.size(), error);
}

bool PacketOutput::write(iovec* pieces, int count, std::string* error) {
  uint64_t total = 0;
  for (int i = 0; i < count; ++i) total += pieces[i].iov_len;
  if (!base::writeWhole(fd_, pieces, count)) {
    if (error) *error = errnoText(errno);
    return false;
  }
  written_ += total;
  return true;
}

bool PacketOutput::write(const void* data, size_t n, std::string* error) {
  iovec piece{const_cast<void*>(data), n};
  return write(&piece, 1, error);
}

bool PacketOutput::writeLent(const void* data, size_t n, std::string* error) {
  iovec piece{const_cast<void*>(data), n};
  while (lending_ && piece.iov_len > 0) {
    // Never blocking inside the call: a full pipe is waited on with poll like every other
    // write, whether or not the host made the descriptor non-blocking.
    const ssize_t step = lender_(fd_, &piece, 1);
    if (step > 0) {
      piece.iov_base = static_cast<uint8_t*>(piece.iov_base) + step;
      piece.iov_len -= static_cast<size_t>(step);
      written_ += static_cast<uint64_t>(step);
      lent_ += static_cast<uint64_t>(step);
      continue;
    }
    if (step < 0 && errno == EINTR) continue;
    if (step < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!waitWritable(error)) return false;
      continue;
    }
    if (step == 0 || refused(errno)) {
      // The rest of this picture, and everything after it, is written. The pages lent so
      // far stay lent: the caller's rule for them is the same either way.
      lending_ = false;
      break;
    }
    if (error) *error = errnoText(errno);
    return false;
  }
  return write(&piece, 1, error);
}

uint64_t PacketOutput::held() const {
  int inPipe = 0;
  if (::ioctl(fd_, FIONREAD, &inPipe) != 0 || inPipe < 0) return written_;
  return std::min<uint64_t>(static_cast<uint64_t>(inPipe), written_);
}

uint64_t PacketOutput::capacity() const { return pipeCapacity(fd_); }

bool PacketOutput::waitWritable(std::string* error) {
  pollfd one{fd_, POLLOUT, 0};
  for (;;) {
    const int ready = ::poll(&one, 1, -1);
    if (ready > 0 && (one.revents & POLLNVAL)) {
      errno = EBADF;
      break;
    }
    // A hang-up or error is reported by the next call in its own words (EPIPE).
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) break;
  }
  if (error) *error = errnoText(errno);
  return false;
}

}  // namespace host
