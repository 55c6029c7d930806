/*
 * Checks the text helpers that turn device strings and codes into output text, mostly by running
 * tables of input and expected output. The JSON cases pin down which bytes are escaped, which
 * become spaces and which pass untouched. The four-character codes are unpacked from integers, and
 * platform strings make a round trip from UTF-8 and back. The cases share no state, so the tests
 * can run in any order.
 */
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
  // Each control byte below 0x20 becomes one space, so \x01\x1f\x20 gives three spaces. The
  // embedded zero needs the explicit length 5, since a plain literal would end at "nul".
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
      {"\x7f/", "\x7f/"},  // no other escape forms, not even the solidus
  };
  for (const Case& c : cases) EXPECT_EQ(jsonEscape(c.in), c.out) << c.in;
}

// Well-formed UTF-8 passes byte for byte; every byte that is not part of it becomes \u00XX,
// and the sequence after it is looked at afresh.
TEST(JsonEscapeTest, BytesOutsideUtf8) {
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"a mode code of high bytes", "\xff\xfe\xc0\xc1", "\\u00FF\\u00FE\\u00C0\\u00C1"},
      {"lone continuation bytes", "\x80\xbf", "\\u0080\\u00BF"},
      {"two bytes, cut short", "\xc3", "\\u00C3"},
      {"two bytes, then not a continuation", "\xc3(", "\\u00C3("},
      {"three bytes, cut short", "\xe2\x80", "\\u00E2\\u0080"},
      {"overlong three bytes", "\xe0\x80\xaf", "\\u00E0\\u0080\\u00AF"},
      {"a surrogate", "\xed\xa0\x80", "\\u00ED\\u00A0\\u0080"},
      {"overlong four bytes", "\xf0\x8f\xbf\xbf", "\\u00F0\\u008F\\u00BF\\u00BF"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\u00F4\\u0090\\u0080\\u0080"},
      {"no lead byte beyond F4", "\xf5\x80", "\\u00F5\\u0080"},
      {"U+0080, U+07FF", "\xc2\x80\xdf\xbf", "\xc2\x80\xdf\xbf"},
      {"U+0800, U+D7FF, U+E000, U+FFFF", "\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf",
       "\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf"},
      {"U+10000, U+10FFFF", "\xf0\x90\x80\x80\xf4\x8f\xbf\xbf", "\xf0\x90\x80\x80\xf4\x8f\xbf\xbf"},
      {"valid after invalid, quote kept escaped", "\xff\xc3\xa9\"", "\\u00FF\xc3\xa9\\\""},
  };
  for (const Case& c : cases) EXPECT_EQ(jsonEscape(c.in), c.out) << c.what;
}

// The highest byte comes first: 0x48, 0x70, 0x33, 0x30 read as H, p, 3, 0.
TEST(FourccTextTest, Table) {
  EXPECT_EQ(fourccText(0x48703330u), "Hp30");
  EXPECT_EQ(fourccText(0x70616C20u), "pal ");  // the trailing space stays
  EXPECT_EQ(fourccText(0x00703330u), "");      // first byte zero: empty
  EXPECT_EQ(fourccText(0x48700030u), "Hp");    // ends at the first zero byte
  EXPECT_EQ(fourccText(0x48703300u), "Hp3");
  EXPECT_EQ(fourccText(0u), "");
  // High and control bytes come out raw, so the result need not be valid UTF-8; escaping is left
  // to jsonEscape.
  EXPECT_EQ(fourccText(0xFF010203u), "\xff\x01\x02\x03");
}

TEST(Utf8TextTest, WholeAtAnyLength) {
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
      {std::string(512, 'n'), std::string(512, 'n')},
      {std::string(2000, 'n'), std::string(2000, 'n')},
      {std::string(700, 'n') + "\xe2\x80\xa6", std::string(700, 'n') + "\xe2\x80\xa6"},
  };
  for (const Case& c : cases) {
    PlatformString s = newPlatformString(c.in.c_str());
    // A mismatch here does not end the test, so the string is still released below.
    EXPECT_EQ(utf8Text(s), c.out) << c.in.size();
    releasePlatformString(s);
  }
}

}  // namespace

}  // namespace cardbridge
