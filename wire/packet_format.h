// The packet stream between cardbridge and its host: the two headers, the table of
// packet types, and their byte encoding.
//
// A packet is a header followed by `length` payload bytes, nothing between packets.
// Every header word is an unsigned 32-bit little-endian integer.
//
//   OutHeader (24 bytes, written on standard output in --capture)
//     0  magic     "FRMB"
//     4  type      3, 4 or 5
//     8  length    payload bytes that follow (0 allowed)
//    12  wordA     CaptureVideo: width; otherwise 0
//    16  wordB     CaptureVideo: height; otherwise 0
//    20  reserved  0
//
//   InHeader (16 bytes, read from standard input in --run)
//     0  magic     must be "FRMB"
//     4  type      1, 2 and (with a picture file) 6 are used; any other type is read
//                  through and ignored
//     8  length    payload bytes that follow (0 allowed)
//    12  reserved  never examined
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace wire {

// "FRMB" as the little-endian word it is on the wire.
inline constexpr uint32_t kPacketMagic = 0x424D5246u;

enum PacketType : uint32_t {
  kPlayVideo = 1,     // host to bridge: one BGRA frame of the playout mode
  kPlayAudio = 2,     // host to bridge: 16-bit PCM, interleaved, 48 kHz
  kCaptureVideo = 3,  // bridge to host: RGBA picture, wordA x wordB pixels
  kCaptureAudio = 4,  // bridge to host: 2-channel 16-bit PCM, 48 kHz
  kStatus = 5,        // bridge to host: one JSON object, no newline
  kPlaySlot = 6,      // host to bridge: a slot of the shared picture file, 4 bytes LE
};

struct OutHeader {
  uint32_t magic = kPacketMagic;
  uint32_t type = 0;
  uint32_t length = 0;
  uint32_t wordA = 0;
  uint32_t wordB = 0;
  uint32_t reserved = 0;
};

struct InHeader {
  uint32_t magic = kPacketMagic;
  uint32_t type = 0;
  uint32_t length = 0;
  uint32_t reserved = 0;
};

inline constexpr size_t kOutHeaderBytes = 24;
inline constexpr size_t kInHeaderBytes = 16;

std::array<uint8_t, kOutHeaderBytes> encodeOutHeader(const OutHeader& header);
OutHeader decodeOutHeader(const uint8_t (&bytes)[kOutHeaderBytes]);
std::array<uint8_t, kInHeaderBytes> encodeInHeader(const InHeader& header);
InHeader decodeInHeader(const uint8_t (&bytes)[kInHeaderBytes]);

}  // namespace wire
