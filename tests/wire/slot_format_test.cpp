// The slot messages byte for byte: the PlaySlot payload, and the free line with the one
// parser every host-side reader uses.
#include "wire/slot_format.h"

#include <gtest/gtest.h>

#include <vector>

namespace wire {

namespace {

TEST(SlotFormatTest, PlaySlotPayloadIsTheSlotLittleEndian) {
  // The lowest byte comes first: 0x01020304 is sent as 04 03 02 01.
  const std::array<uint8_t, 4> expected = {0x04, 0x03, 0x02, 0x01};
  EXPECT_EQ(encodePlaySlot(0x01020304u), expected);
  EXPECT_EQ(decodePlaySlot(expected), 0x01020304u);
  for (const uint32_t slot : {0u, 1u, 255u, 256u, 1023u, 0xFFFFFFFFu}) {
    EXPECT_EQ(decodePlaySlot(encodePlaySlot(slot)), slot) << slot;
  }
  // A payload has to be exactly four bytes: three, five or none give nullopt, not a slot made from
  // the bytes that are there.
  const std::vector<uint8_t> shortPayload = {1, 0, 0}, longPayload = {1, 0, 0, 0, 0};
  EXPECT_EQ(decodePlaySlot(shortPayload), std::nullopt);
  EXPECT_EQ(decodePlaySlot(longPayload), std::nullopt);
  EXPECT_EQ(decodePlaySlot({}), std::nullopt);
}

TEST(SlotFormatTest, FreeLineText) {
  // The text has no newline at its end, and freeSlotOf below takes the line in that same form.
  EXPECT_EQ(freeLine(0), R"({"state":"free","slot":0})");
  EXPECT_EQ(freeLine(63), R"({"state":"free","slot":63})");
  EXPECT_EQ(freeLine(4294967295u), R"({"state":"free","slot":4294967295})");
}

// Exactly the bridge's own lines are free lines; anything that only resembles one is not.
TEST(SlotFormatTest, FreeLinesAreExactlyTheBridgesOwn) {
  // Numbers past 32 bits must be refused, not cut: 4294967296 would wrap to slot 0 and 99999999999
  // to slot 1215752191, each naming a slot the line did not. A leading zero, a sign, an extra
  // space or anything after the closing brace also makes it no free line.
  const std::pair<const char*, std::optional<uint32_t>> cases[] = {
      {R"({"state":"free","slot":0})", 0u},
      {R"({"state":"free","slot":63})", 63u},
      {R"({"state":"free","slot":4294967295})", 4294967295u},
      {R"({"state":"free","slot":4294967296})", std::nullopt},
      {R"({"state":"free","slot":99999999999})", std::nullopt},
      {R"({"state":"free","slot":07})", std::nullopt},
      {R"({"state":"free","slot":-1})", std::nullopt},
      {R"({"state":"free","slot":+1})", std::nullopt},
      {R"({"state":"free","slot":1x})", std::nullopt},
      {R"({"state":"free","slot":})", std::nullopt},
      {R"({"state":"free","slot":)", std::nullopt},
      {R"({"state":"free","slot":3} )", std::nullopt},
      {R"({"state":"free","slot":3}})", std::nullopt},
      {R"( {"state":"free","slot":3})", std::nullopt},
      {R"({"state":"free", "slot":3})", std::nullopt},
      {R"({"state":"warning","warning":"There is no picture slot 9."})", std::nullopt},
      {R"({"state":"running"})", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [line, slot] : cases) EXPECT_EQ(freeSlotOf(line), slot) << line;
  // Writer and parser have to agree, also where the number grows a digit (9 to 10) and at the
  // largest 32-bit value.
  for (const uint32_t slot : {0u, 9u, 10u, 1024u, 4294967295u}) {
    EXPECT_EQ(freeSlotOf(freeLine(slot)), slot) << slot;
  }
}

}  // namespace

}  // namespace wire
