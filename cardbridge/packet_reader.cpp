#include "cardbridge/packet_reader.h"

#include <new>

#include "wire/std_streams.h"

namespace cardbridge {

bool readExact(int fd, void* buffer, size_t n) {
  auto* at = static_cast<uint8_t*>(buffer);
  while (n > 0) {
    ssize_t got = wire::readSome(fd, at, n);
    if (got <= 0) return false;
    at += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

void discardUntilEnd(int fd) {
  uint8_t sink[4096];
  while (wire::readSome(fd, sink, sizeof sink) > 0) {
  }
}

PayloadPlan PayloadPlan::whole(PayloadBytes reuse) {
  PayloadPlan plan;
  plan.kind = Kind::Whole;
  plan.buffer = std::move(reuse);
  return plan;
}

PayloadPlan PayloadPlan::tail(uint64_t maxUnits, uint32_t unitBytes, PayloadBytes reuse) {
  PayloadPlan plan;
  plan.kind = Kind::Tail;
  plan.maxUnits = maxUnits;
  plan.unitBytes = unitBytes == 0 ? 1 : unitBytes;
  plan.buffer = std::move(reuse);
  return plan;
}

PayloadPlan PayloadPlan::drop() { return PayloadPlan{}; }

PayloadPolicy holdUpTo(uint64_t maxBytes) {
  return [maxBytes](const wire::InHeader& header) {
    return header.length <= maxBytes ? PayloadPlan::whole() : PayloadPlan::drop();
  };
}

PayloadPlan soundPlan(uint64_t ceilingSamples, PayloadBytes reuse) {
  return PayloadPlan::tail(ceilingSamples + 1, 2, std::move(reuse));
}

bool PacketReader::skip(uint64_t n) {
  if (n == 0) return true;
  if (piece_.empty()) piece_.resize(kPieceBytes);
  while (n > 0) {
    size_t step = n < piece_.size() ? static_cast<size_t>(n) : piece_.size();
    if (!readExact(fd_, piece_.data(), step)) return false;
    n -= step;
  }
  return true;
}

bool PacketReader::readInto(PayloadBytes& buffer, size_t n) {
  buffer.resize(n);
  return n == 0 || readExact(fd_, buffer.data(), n);
}

std::optional<Packet> PacketReader::readPacket(const PayloadPolicy& policy) {
  uint8_t raw[wire::kInHeaderBytes];
  if (!readExact(fd_, raw, sizeof raw)) return std::nullopt;
  const wire::InHeader header = wire::decodeInHeader(raw);
  // No resynchronisation: a wrong magic means the stream can no longer be trusted.
  if (header.magic != wire::kPacketMagic) return std::nullopt;

  Packet packet;
  packet.type = header.type;
  packet.length = header.length;
  PayloadPlan plan = policy ? policy(header) : PayloadPlan::drop();

  // Which bytes of the payload are held: [keepFrom, keepTo). The rest is read through.
  uint64_t keepFrom = 0;
  uint64_t keepTo = 0;
  Packet::Held held = Packet::Held::Nothing;
  if (plan.kind == PayloadPlan::Kind::Whole) {
    keepTo = header.length;
    held = Packet::Held::Whole;
  } else if (plan.kind == PayloadPlan::Kind::Tail) {
    const uint64_t unit = plan.unitBytes;
    const uint64_t units = header.length / unit;
    if (units <= plan.maxUnits) {
      keepTo = header.length;
      held = Packet::Held::Whole;
    } else {
      // The newest maxUnits whole units; a partial unit at the end is not a sample.
      keepTo = units * unit;
      keepFrom = keepTo - plan.maxUnits * unit;
      held = Packet::Held::Tail;
    }
  }

  if (held != Packet::Held::Nothing) {
    try {
      packet.payload = std::move(plan.buffer);
      packet.payload.reserve(static_cast<size_t>(keepTo - keepFrom));
    } catch (const std::bad_alloc&) {
      // Memory refused: the packet is read through like any other that is not held,
      // so the stream stays in step and the caller sees that nothing was kept.
      packet.payload = {};
      keepFrom = keepTo = 0;
      held = Packet::Held::Nothing;
    }
  }
  packet.held = held;

  if (!skip(keepFrom)) return std::nullopt;
  if (held != Packet::Held::Nothing &&
      !readInto(packet.payload, static_cast<size_t>(keepTo - keepFrom))) {
    return std::nullopt;
  }
  if (!skip(header.length - keepTo)) return std::nullopt;
  return packet;
}

}  // namespace cardbridge
