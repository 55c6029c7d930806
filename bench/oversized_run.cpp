/*
 * Feeds the bridge's input by two routes in turn: raw packets streamed from one repeated 16 MiB
 * piece, and ordinary pictures through the session's feed. Both write to the same descriptor, so
 * each packet must be complete before the other route starts. The first failed write stops the
 * rounds, yet the session is still ended and its peak returned.
 */
#include "oversized_run.h"

#include <algorithm>

#include "host/packet_output.h"
#include "page_buffer.h"
#include "reader_session.h"
#include "wire/packet_format.h"

namespace bench {

namespace {

// A packet announcing `length` payload bytes, sent as `piece` over and over (for lengths no
// buffer should hold).
bool writeLongPacket(host::PacketOutput& out, uint32_t type, uint32_t length, const PageBuffer& piece) {
  if (!out.writeHeader(type, length, nullptr)) return false;
  // The last write is cut to what is left, so the payload matches the announced length; 1 GiB
  // takes 64 writes of 16 MiB.
  for (uint64_t left = length; left > 0;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left, piece.size()));
    if (!out.write(piece.data(), n, nullptr)) return false;
    left -= n;
  }
  return true;
}

}  // namespace

long oversizedPeakKiB(const Programs& programs, const ModeSize& mode) {
  ReaderSession session(programs, mode, Path::Stdin);
  if (!session.ok()) return -1;
  const PageBuffer piece(16 << 20);
  host::PacketOutput out(session.input(), false);
  bool going = true;
  for (int round = 0; round < 3 && going; ++round) {
    going = writeLongPacket(out, wire::kPlayVideo, 1u << 30, piece) &&
            writeLongPacket(out, wire::kPlayAudio, 256u << 20, piece) &&
            writeLongPacket(out, 9, 512u << 20, piece) &&
            writeLongPacket(out, wire::kPlayVideo, static_cast<uint32_t>(mode.frameBytes() * 2), piece);
    for (int k = 0; k < 30 && going; ++k) {
      uint8_t* picture = session.feed().next();
      going = picture && session.feed().send(0);
    }
  }
  return session.end(0).maxRssKiB;
}

}  // namespace bench
