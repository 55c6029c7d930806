/*
 * Pins the byte layout of the 24-byte OutHeader and the 16-byte InHeader: four magic characters,
 * then 32-bit fields with the low byte first. Encoded headers are compared with literal bytes as
 * well as decoded again, so a mistake shared by encoder and decoder still shows.
 */
#include "wire/packet_format.h"

#include <gtest/gtest.h>

#include <cstring>

namespace wire {

namespace {

TEST(PacketFormatTest, OutHeaderBytes) {
  wire::OutHeader h;
  h.type = wire::kCaptureVideo;
  // Four different bytes, so a wrong order shows: they must appear as 4, 3, 2, 1.
  h.length = 0x01020304;
  h.wordA = 1920;
  h.wordB = 1080;
  const auto bytes = wire::encodeOutHeader(h);
  // 1920 is 0x780, hence 0x80, 7; 1080 is 0x438, hence 0x38, 4.
  const uint8_t expected[24] = {'F', 'R', 'M', 'B', 3, 0, 0, 0, 4, 3, 2, 1,
                                0x80, 7, 0, 0, 0x38, 4, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(bytes.data(), expected, 24), 0);

  uint8_t raw[24];
  std::memcpy(raw, bytes.data(), 24);
  const wire::OutHeader back = wire::decodeOutHeader(raw);
  EXPECT_EQ(back.magic, wire::kPacketMagic);
  EXPECT_EQ(back.type, 3u);
  EXPECT_EQ(back.length, 0x01020304u);
  EXPECT_EQ(back.wordA, 1920u);
  EXPECT_EQ(back.wordB, 1080u);
  EXPECT_EQ(back.reserved, 0u);
}

TEST(PacketFormatTest, InHeaderEachByteLandsInItsField) {
  wire::InHeader h;
  h.type = wire::kPlayAudio;
  h.length = 7;
  h.reserved = 0xDEADBEEF;
  const auto bytes = wire::encodeInHeader(h);
  const uint8_t expected[16] = {'F', 'R', 'M', 'B', 2, 0, 0, 0, 7, 0, 0, 0,
                                0xEF, 0xBE, 0xAD, 0xDE};
  ASSERT_EQ(std::memcmp(bytes.data(), expected, 16), 0);

  // Flipping one byte changes exactly one field, by that byte's weight.
  for (int i = 0; i < 16; ++i) {
    uint8_t raw[16];
    std::memcpy(raw, expected, 16);
    raw[i] ^= 0x01;
    const wire::InHeader d = wire::decodeInHeader(raw);
    // Byte i lies in field i / 4. For i = 9 that is the length, and the delta is 0x100, so 7 must
    // become 0x107.
    const uint32_t delta = 1u << (8 * (i % 4));
    const uint32_t fields[4] = {d.magic, d.type, d.length, d.reserved};
    const uint32_t originals[4] = {wire::kPacketMagic, 2, 7, 0xDEADBEEF};
    for (int f = 0; f < 4; ++f) {
      EXPECT_EQ(fields[f], f == i / 4 ? originals[f] ^ delta : originals[f]) << i << " " << f;
    }
  }
}

TEST(PacketFormatTest, MagicIsFrmbOnTheWire) {
  const char text[4] = {'F', 'R', 'M', 'B'};
  uint8_t raw[16] = {};
  std::memcpy(raw, text, 4);
  EXPECT_EQ(wire::decodeInHeader(raw).magic, wire::kPacketMagic);
}

}  // namespace

}  // namespace wire
