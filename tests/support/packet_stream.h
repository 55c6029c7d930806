// Splits the bytes that cardbridge --capture wrote on standard output into its packets,
// for process tests, and says exactly what is wrong when they are not whole packets.
//
// Promises: `problem` is empty only when the bytes are a run of complete, well-formed
// packets from the first byte to the last: magic "FRMB", type 3, 4 or 5, reserved 0; a
// CaptureVideo payload of exactly wordA x wordB x 4 bytes; a CaptureAudio payload of whole
// 4-byte sample frames with both words 0; a Status payload of one JSON-looking line
// ("{...}", no newline) with both words 0. Parsing stops at the first problem; the packets
// before it are kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct OutPacket {
  uint32_t type = 0;
  uint32_t length = 0;
  uint32_t wordA = 0;
  uint32_t wordB = 0;
  std::string payload;
};

enum : uint32_t { kVideoPacket = 3, kAudioPacket = 4, kStatusPacket = 5 };

struct PacketStream {
  std::vector<OutPacket> packets;
  std::string problem;  // empty: the whole input was good packets

  size_t count(uint32_t type) const;
  // The Status texts, in order.
  std::vector<std::string> statuses() const;
  // Short form of the stream for failure messages: "S{...} A6400 V1920x1080 ...".
  std::string summary(size_t most = 40) const;
};

PacketStream splitPackets(std::string_view bytes);

// How many whole packets of `type` the bytes begin with, up to the first packet that is cut
// short or has no magic: cheap enough to ask again each time more output arrives.
size_t countWholePackets(std::string_view bytes, uint32_t type);

// A Status packet as cardbridge writes it.
std::string statusPacketBytes(std::string_view text);

}  // namespace testsupport
