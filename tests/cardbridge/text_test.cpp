#include "cardbridge/text.h"

#include <gtest/gtest.h>

#include <vector>

namespace cardbridge {

namespace {

TEST(JsonEscapeTest, Table) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"DeckLink 8K Pro", "DeckLink 8K Pro"},
      {"Edit \"A\"", "Edit \\\"A\\\""},
      {"C:\\cards", "C:\\\\cards"},
      {"tab\there", "tab here"},
      {"new\nline\r", "new line "},
      {std::string("nul\0x", 5), "nul x"},
      {"\x01\x1f\x20\x21", "   !"},
      {"Caf\xc3\xa9 \xe2\x80\xa6", "Caf\xc3\xa9 \xe2\x80\xa6"},  // UTF-8 passes whole
      {"\x7f\x80\xff/", "\x7f\x80\xff/"},  // no other escape forms, not even the solidus
  };
  for (const Case& c : cases) EXPECT_EQ(jsonEscape(c.in), c.out) << c.in;
}

TEST(FourccTextTest, Table) {
  EXPECT_EQ(fourccText(0x48703330u), "Hp30");
  EXPECT_EQ(fourccText(0x70616C20u), "pal ");  // the trailing space stays
  EXPECT_EQ(fourccText(0x00703330u), "");      // first byte zero: empty
  EXPECT_EQ(fourccText(0x48700030u), "Hp");    // ends at the first zero byte
  EXPECT_EQ(fourccText(0x48703300u), "Hp3");
  EXPECT_EQ(fourccText(0u), "");
  EXPECT_EQ(fourccText(0xFF010203u), "\xff\x01\x02\x03");
}

TEST(Utf8TextTest, ThroughA512ByteBuffer) {
  EXPECT_EQ(utf8Text(nullptr), "");
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"Hp30", "Hp30"},
      {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
      {std::string(511, 'n'), std::string(511, 'n')},
      {std::string(512, 'n'), ""},  // needs 513 bytes with its zero: does not fit
      {std::string(2000, 'n'), ""},
  };
  for (const Case& c : cases) {
    PlatformString s = newPlatformString(c.in.c_str());
    EXPECT_EQ(utf8Text(s), c.out) << c.in.size();
    releasePlatformString(s);
  }
}

}  // namespace

}  // namespace cardbridge
