/*
 * Turns the two packet headers into fixed-size byte arrays and back, one 32-bit word every four
 * bytes. Encoders and decoders share putWord, getWord and the same offsets, so a header survives
 * the round trip field by field. No value is checked, so a decoded magic, type or length still has
 * to be judged by the caller.
 */
#include "wire/packet_format.h"

namespace wire {

namespace {

// Explicit byte order, so the stream is the same whatever the machine's own order.
void putWord(uint8_t* at, uint32_t value) {
  // Lowest byte first: 0x424D5246 goes out as 46 52 4D 42, the letters FRMB.
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
  at[2] = static_cast<uint8_t>(value >> 16);
  at[3] = static_cast<uint8_t>(value >> 24);
}

uint32_t getWord(const uint8_t* at) {
  // Widened before shifting, because a plain byte promotes to signed int and 0x80 or more shifted
  // by 24 would reach the sign bit.
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

}  // namespace

std::array<uint8_t, kOutHeaderBytes> encodeOutHeader(const OutHeader& header) {
  std::array<uint8_t, kOutHeaderBytes> bytes{};
  putWord(&bytes[0], header.magic);
  putWord(&bytes[4], header.type);
  putWord(&bytes[8], header.length);
  putWord(&bytes[12], header.wordA);
  putWord(&bytes[16], header.wordB);
  putWord(&bytes[20], header.reserved);
  return bytes;
}

OutHeader decodeOutHeader(const uint8_t (&bytes)[kOutHeaderBytes]) {
  // The braces fill members in declaration order, so reordering the struct's fields would silently
  // change the decoding.
  return OutHeader{getWord(&bytes[0]),  getWord(&bytes[4]),  getWord(&bytes[8]),
                   getWord(&bytes[12]), getWord(&bytes[16]), getWord(&bytes[20])};
}

std::array<uint8_t, kInHeaderBytes> encodeInHeader(const InHeader& header) {
  std::array<uint8_t, kInHeaderBytes> bytes{};
  putWord(&bytes[0], header.magic);
  putWord(&bytes[4], header.type);
  putWord(&bytes[8], header.length);
  putWord(&bytes[12], header.reserved);
  return bytes;
}

InHeader decodeInHeader(const uint8_t (&bytes)[kInHeaderBytes]) {
  return InHeader{getWord(&bytes[0]), getWord(&bytes[4]), getWord(&bytes[8]),
                  getWord(&bytes[12])};
}

}  // namespace wire
