/*
 * Reads a capture stream from a descriptor one packet at a time and turns the first breach of the
 * format into a message. CaptureReader::next reads the header, has checkHeader judge it before any
 * payload memory is grown, then fetches the payload in pieces. offset_ and count_ carry over
 * between calls, so a message can say where its packet began. A bad packet is not skipped: the
 * descriptor stays wherever reading stopped, so a further call need not start at a packet
 * boundary.
 */
#include "host/capture_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/fd_io.h"

namespace host {

namespace {

// Payloads are read in pieces of this size, so the buffer follows what has arrived.
constexpr size_t kPiece = size_t{1} << 20;

std::string hexBytes(const uint8_t* at, size_t n) {
  std::string text;
  char two[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02X", at[i]);
    if (i) text += ' ';
    text += two;
  }
  return text;
}

}  // namespace

std::string packetTypeName(uint32_t type) {
  switch (type) {
    case wire::kCaptureVideo: return "CaptureVideo";
    case wire::kCaptureAudio: return "CaptureAudio";
    case wire::kStatus: return "Status";
    default: return "type " + std::to_string(type);
  }
}

// The index counts from zero and the text from one, so a fault in the first packet reads "packet 1
// at byte 0". The byte is where the packet starts, not where the fault was noticed.
CaptureReader::Outcome CaptureReader::bad(const CapturePacket& packet, const std::string& what) {
  problem_ = "packet " + std::to_string(packet.index + 1) + " at byte " +
             std::to_string(packet.offset) + ": " + what;
  return Outcome::Bad;
}

// Empty when the header is acceptable, else what is wrong with it.
std::string CaptureReader::checkHeader(const wire::OutHeader& h) const {
  const std::string length = std::to_string(h.length);
  switch (h.type) {
    case wire::kCaptureVideo: {
      // 64-bit: W x H x 4 of two 32-bit words can reach 2^66, so the product is checked
      // in two steps rather than trusted to wrap into the 32-bit length.
      const uint64_t pixels = uint64_t{h.wordA} * h.wordB;
      const bool fits = pixels <= (uint64_t{1} << 62);
      const uint64_t need = fits ? pixels * 4 : 0;
      const std::string size = std::to_string(h.wordA) + "x" + std::to_string(h.wordB);
      if (!fits || need != h.length) {
        return "CaptureVideo of " + size + " pixels needs " +
               (fits ? std::to_string(need) : std::string("more than 2^64")) +
               " bytes, but its length is " + length;
      }
      if (h.length > kMaxCapturePictureBytes) {
        return "CaptureVideo of " + size + " pixels (" + length +
               " bytes) is larger than this tool accepts (" +
               std::to_string(kMaxCapturePictureBytes) + " bytes)";
      }
      return {};
    }
    case wire::kCaptureAudio:
      // A length of 10 leaves 2 over and is refused; 0 passes as an empty payload.
      if (h.length % 4 != 0) {
        return "CaptureAudio length " + length +
               " is not a whole number of 4-byte sample frames";
      }
      if (h.length > kMaxCaptureSoundBytes) {
        return "CaptureAudio of " + length + " bytes is larger than this tool accepts (" +
               std::to_string(kMaxCaptureSoundBytes) + " bytes)";
      }
      return {};
    case wire::kStatus:
      if (h.length > kMaxStatusBytes) {
        return "Status of " + length + " bytes is larger than this tool accepts (" +
               std::to_string(kMaxStatusBytes) + " bytes)";
      }
      return {};
    // An unknown type ends in an error, even though its length would allow reading past it.
    default:
      return "unknown packet type " + std::to_string(h.type) +
             " (a capture stream holds types 3, 4 and 5)";
  }
}

CaptureReader::Outcome CaptureReader::next(CapturePacket& packet) {
  // Set before the first read because bad() builds its text from both.
  packet.index = count_;
  packet.offset = offset_;
  packet.payload.clear();

  uint8_t raw[wire::kOutHeaderBytes];
  std::string error;
  const size_t got = readUpTo(fd_, raw, sizeof raw, &error);
  offset_ += got;
  // Tested before the count: a read that fails with nothing received would otherwise pass for a
  // normal end.
  if (!error.empty()) return bad(packet, "cannot read the stream: " + error);
  if (got == 0) return Outcome::End;
  if (got < sizeof raw) {
    return bad(packet, "the stream ends inside the header: " + std::to_string(got) + " of " +
                           std::to_string(wire::kOutHeaderBytes) + " bytes");
  }

  const wire::OutHeader header = wire::decodeOutHeader(raw);
  if (header.magic != wire::kPacketMagic) {
    return bad(packet, "wrong magic " + hexBytes(raw, 4) + " (expected 46 52 4D 42, \"FRMB\")");
  }
  // Copied before the check, so the caller can still see the fields of a refused header.
  packet.type = header.type;
  packet.length = header.length;
  packet.wordA = header.wordA;
  packet.wordB = header.wordB;
  if (std::string problem = checkHeader(header); !problem.empty()) return bad(packet, problem);

  size_t have = 0;
  while (have < header.length) {
    const size_t step = std::min<size_t>(header.length - have, kPiece);
    // Growing step by step means a header that announces far more than arrives costs at most one
    // piece extra. A length of 2.5 MiB takes steps of 1, 1 and 0.5 MiB.
    packet.payload.resize(have + step);
    const size_t arrived = readUpTo(fd_, packet.payload.data() + have, step, &error);
    have += arrived;
    offset_ += arrived;
    if (!error.empty()) return bad(packet, "cannot read the stream: " + error);
    if (arrived < step) {
      // Drops the unfilled tail, leaving just the bytes that arrived.
      packet.payload.resize(have);
      return bad(packet, "the stream ends inside the " + packetTypeName(header.type) +
                             " payload: " + std::to_string(have) + " of " +
                             std::to_string(header.length) + " bytes");
    }
  }

  if (header.type == wire::kStatus && !packet.payload.empty() &&
      std::memchr(packet.payload.data(), '\n', packet.payload.size()) != nullptr) {
    return bad(packet, "Status text holds a line break");
  }
  // Reached only by a packet that passed every check, so an index equals the number of good
  // packets before it.
  ++count_;
  return Outcome::Packet;
}

}  // namespace host
