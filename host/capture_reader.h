// Reading the stream that cardbridge --capture writes: OutHeader packets of the types
// CaptureVideo, CaptureAudio and Status, checked one by one.
//
// Promises: a packet is delivered only whole and well-formed: a CaptureVideo payload is
// exactly wordA x wordB x 4 bytes (computed without overflow), a CaptureAudio payload a
// whole number of 4-byte sample frames, a Status text one line. Anything else (a wrong
// magic, an unknown type, a header or payload cut short, a size beyond the limits below)
// ends the stream as Bad with one sentence saying what and where. Memory stays within
// the largest limit: a payload buffer grows only as its bytes actually arrive, so a
// header that announces more than the stream holds costs nothing. Reads from one
// descriptor, one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wire/packet_format.h"

namespace host {

// The largest payloads accepted. cardbridge sends pictures of at most 1920 pixels across
// and sound a frame's worth at a time, so these leave a wide margin.
inline constexpr uint32_t kMaxCapturePictureBytes = 256u << 20;
inline constexpr uint32_t kMaxCaptureSoundBytes = 16u << 20;
inline constexpr uint32_t kMaxStatusBytes = 64u << 10;

struct CapturePacket {
  uint32_t type = 0;
  uint32_t length = 0;
  uint32_t wordA = 0;
  uint32_t wordB = 0;
  uint64_t index = 0;            // position in the stream, from 0
  uint64_t offset = 0;           // byte offset of its header in the stream
  std::vector<uint8_t> payload;  // `length` bytes; the storage is reused packet to packet
};

class CaptureReader {
 public:
  enum class Outcome { Packet, End, Bad };

  explicit CaptureReader(int fd) : fd_(fd) {}

  // Reads the next packet into `packet`. End: the stream ended cleanly between packets.
  // Bad: see problem() (packets counted from 1 there); read no further.
  Outcome next(CapturePacket& packet);

  const std::string& problem() const { return problem_; }
  // Bytes of the stream consumed so far.
  uint64_t offset() const { return offset_; }

 private:
  Outcome bad(const CapturePacket& packet, const std::string& what);
  std::string checkHeader(const wire::OutHeader& header) const;

  int fd_;
  uint64_t offset_ = 0;
  uint64_t count_ = 0;
  std::string problem_;
};

// "CaptureVideo", "CaptureAudio", "Status", or "type N".
std::string packetTypeName(uint32_t type);

}  // namespace host
