#include "cardbridge/packet_reader.h"

#include <poll.h>

#include <cerrno>
#include <new>

#include "base/std_streams.h"

namespace cardbridge {

namespace {

// Waits until `fd` has something to say (data, its end or an error) or a stop is asked
// for on `stopFd`. False for the stop, which wins when both are there.
bool waitForInput(int fd, int stopFd) {
  if (stopFd < 0) return true;
  pollfd both[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
  for (;;) {
    const int ready = ::poll(both, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return true;  // let the read report what is wrong
    if (both[1].revents != 0) return false;
    if (both[0].revents != 0) return true;
  }
}

}  // namespace

namespace {

// Reads up to `n` bytes: all of them unless the stream ends, fails or is stopped first.
// Returns how many came; `*why` says what ended it early.
size_t readUpTo(int fd, void* buffer, size_t n, int stopFd, StreamEnd* why) {
  auto* at = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < n) {
    if (!waitForInput(fd, stopFd)) {
      *why = StreamEnd::Stopped;
      break;
    }
    const ssize_t got = base::readSome(fd, at + done, n - done);
    if (got <= 0) {
      *why = got == 0 ? StreamEnd::EndOfInput : StreamEnd::Broken;
      break;
    }
    done += static_cast<size_t>(got);
  }
  return done;
}

}  // namespace

bool readExact(int fd, void* buffer, size_t n, int stopFd) {
  StreamEnd why = StreamEnd::Broken;
  return readUpTo(fd, buffer, n, stopFd, &why) == n;
}

void discardUntilEnd(int fd, int stopFd) {
  uint8_t sink[4096];
  while (waitForInput(fd, stopFd) && base::readSome(fd, sink, sizeof sink) > 0) {
  }
}

std::optional<wire::InHeader> PacketReader::readHeader() {
  if (payloadDue_) skipPayload();
  if (ended_) return std::nullopt;
  uint8_t raw[wire::kInHeaderBytes];
  StreamEnd why = StreamEnd::Broken;
  const size_t got = readUpTo(fd_, raw, sizeof raw, stopFd_, &why);
  if (got != sizeof raw) {
    ended_ = true;
    // Between packets the end of input, or a stop, is clean; inside a header it is not.
    end_ = got == 0 || why == StreamEnd::Stopped ? why : StreamEnd::Broken;
    return std::nullopt;
  }
  const wire::InHeader header = wire::decodeInHeader(raw);
  // No resynchronisation: a wrong magic means the stream can no longer be trusted.
  if (header.magic != wire::kPacketMagic) {
    ended_ = true;
    end_ = StreamEnd::Broken;
    return std::nullopt;
  }
  payloadDue_ = true;
  length_ = header.length;
  return header;
}

PayloadRead PacketReader::readWhole(PayloadBytes& into) {
  return readPart(into, 0, length_, PayloadRead::Whole);
}

PayloadRead PacketReader::readNewest(PayloadBytes& into, uint64_t maxUnits, uint32_t unitBytes) {
  const uint64_t unit = unitBytes == 0 ? 1 : unitBytes;
  const uint64_t units = length_ / unit;
  if (units <= maxUnits) return readPart(into, 0, length_, PayloadRead::Whole);
  // The newest maxUnits whole units; a partial unit at the end is not a sample.
  const uint64_t to = units * unit;
  return readPart(into, to - maxUnits * unit, to, PayloadRead::Tail);
}

PayloadRead PacketReader::readSound(PayloadBytes& into, uint64_t ceilingSamples) {
  return readNewest(into, ceilingSamples + 1, 2);
}

PayloadRead PacketReader::skipPayload() {
  if (ended_) return PayloadRead::End;
  if (!payloadDue_) return PayloadRead::Nothing;
  payloadDue_ = false;
  if (skip(length_)) return PayloadRead::Nothing;
  ended_ = true;
  return PayloadRead::End;
}

PayloadRead PacketReader::readPart(PayloadBytes& into, uint64_t from, uint64_t to,
                                   PayloadRead held) {
  if (ended_) {
    into.clear();
    return PayloadRead::End;
  }
  if (!payloadDue_) {
    into.clear();
    return PayloadRead::Nothing;
  }
  payloadDue_ = false;
  const size_t n = static_cast<size_t>(to - from);
  try {
    // Storage too small goes before larger storage is taken, so the two are never held
    // together.
    if (into.capacity() < n) into = PayloadBytes();
    into.reserve(n);
  } catch (const std::bad_alloc&) {
    // Memory refused: the payload is read through like any other that is not held, so
    // the stream stays in step and the caller sees that nothing was kept.
    from = to = 0;
    held = PayloadRead::Nothing;
  }
  into.resize(static_cast<size_t>(to - from));
  if (!skip(from) || (to > from && !readExact(fd_, into.data(), into.size(), stopFd_)) ||
      !skip(length_ - to)) {
    into.clear();
    ended_ = true;
    return PayloadRead::End;
  }
  return held;
}

bool PacketReader::skip(uint64_t n) {
  if (n == 0) return true;
  if (piece_.empty()) piece_.resize(kPieceBytes);
  while (n > 0) {
    size_t step = n < piece_.size() ? static_cast<size_t>(n) : piece_.size();
    if (!readExact(fd_, piece_.data(), step, stopFd_)) return false;
    n -= step;
  }
  return true;
}

}  // namespace cardbridge
