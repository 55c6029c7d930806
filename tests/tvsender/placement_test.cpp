#include "tvsender/placement.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace tvsender {
namespace {

TEST(ParseAnchorText, FourNumbersOrNothing) {
  struct Case {
    // A std::string, not a char pointer, so that a row can carry a NUL byte in the middle of its
    // text.
    std::string text;
    std::optional<Anchor> expected;
  };
  const Anchor kExample{100, 50, 80, 36};
  // The text is split at commas, blanks around a piece are trimmed, and a piece that does not
  // parse as a number from end to end is dropped. Exactly four numbers must remain:
  // "100,50,word,80,36" keeps four and passes, while "1,2,3,4x" keeps three and fails. Hexadecimal
  // and exponent forms count, so 0x50 is 80 and 3.6e1 is 36.
  const Case cases[] = {
      {"100,50,80,36", kExample},
      {"100, 50, 80, 36\n", kExample},
      {"\t100 ,\r\n50,\v80\f, 36\r\n\r\n", kExample},
      // Unicode white space and line breaks: no-break space, ideographic space, line and
      // paragraph separators, next line.
      {"\xc2\xa0" "100\xe3\x80\x80,50\xe2\x80\xa8,80\xe2\x80\xa9,36\xc2\x85", kExample},
      {"\xef\xbb\xbf" "100,50,80,36", kExample},  // byte-order mark
      {"100,,50,80,36", kExample},
      {",100,50,80,36,", kExample},
      {"100,50,word,80,36", kExample},
      {"100,50,80,36,abc", kExample},
      {"1e2,5E1,0x50,3.6e1", kExample},
      {"-10.5,+2,0,0", Anchor{-10.5, 2, 0, 0}},
      {"100,50,80", std::nullopt},
      {"100,50,80,36,5", std::nullopt},
      {"100;50;80;36", std::nullopt},
      {"100 50,80,36", std::nullopt},   // "100 50" does not parse whole
      {"1,2,3,4x", std::nullopt},
      {"", std::nullopt},
      {",,,,", std::nullopt},
      {" , , , ", std::nullopt},
      {std::string("100,50,80,3\0" "6", 14), std::nullopt},  // NUL inside a piece
      {"100,50,80,36\xff", std::nullopt},                   // not UTF-8
      {"100,50,80,\xc0\xb6", std::nullopt},                 // overlong encoding
      {"100,50,80,\xed\xa0\x80", std::nullopt},             // surrogate
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseAnchorText(c.text), c.expected) << "text: \"" << c.text << "\"";
  }
  // strtod's own words for infinity and not-a-number parse; the frame check refuses them.
  auto special = parseAnchorText("inf,nan,1,2");
  ASSERT_TRUE(special);
  EXPECT_TRUE(std::isinf((*special)[0]));
  EXPECT_TRUE(std::isnan((*special)[1]));
}

TEST(AnchorFrame, CentresAThirtySixPointBandOnTheRectangle) {
  const platform::Rect first{0, 0, 1440, 900};
  const platform::Rect second{1440, -180, 1920, 1080};
  struct Case {
    Anchor anchor;
    std::vector<platform::Rect> screens;
    std::optional<platform::Rect> expected;
  };
  const Case cases[] = {
      {{100, 50, 80, 36}, {first}, platform::Rect{122, 814, 36, 36}},
      {{1600, 100, 200, 50}, {first, second}, platform::Rect{1682, 750, 36, 50}},  // on a second screen
      {{0, 0, 0, 900}, {first}, platform::Rect{-18, 0, 36, 900}},
      {{10, 10, 10, 10}, {platform::Rect{0, 100, 800, 600}}, platform::Rect{-3, 680, 36, 10}},
      {{INFINITY, 50, 80, 36}, {first}, std::nullopt},
      {{100, NAN, 80, 36}, {first}, std::nullopt},
      {{1.5e308, 50, 1.5e308, 36}, {first}, std::nullopt},  // overflows
      {{100, 50, 80, 36}, {}, std::nullopt},                 // no screen
      // Not a rectangle.
      {{100, 50, 80, 0}, {first}, std::nullopt},
      {{100, 50, 80, -36}, {first}, std::nullopt},
      {{100, 50, -80, 36}, {first}, std::nullopt},
      {{100, 50, 80, NAN}, {first}, std::nullopt},
      // Beyond every screen.
      {{1600, 100, 200, 50}, {first}, std::nullopt},
      {{100, -500, 80, 36}, {first}, std::nullopt},
      {{-1e300, 50, 80, 36}, {first}, std::nullopt},
      // Reaching beyond its screen: cut to that screen's top and bottom.
      {{100, 50, 80, 1e300}, {first}, platform::Rect{122, 0, 36, 850}},
      {{100, -100, 80, 200}, {first}, platform::Rect{122, 800, 36, 100}},
      {{1600, 100, 200, 5000}, {first, second}, platform::Rect{1682, -180, 36, 980}},
      // Across two screens: the one it overlaps most.
      {{1350, -100, 200, 1000}, {first, second}, platform::Rect{1432, 0, 36, 900}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.anchor[0] << "," << c.anchor[1] << "," << c.anchor[2] << ","
                                      << c.anchor[3] << " on " << c.screens.size() << " screens");
    auto frame = anchorFrame(c.anchor, c.screens);
    ASSERT_EQ(frame.has_value(), c.expected.has_value());
    if (!frame) continue;
    EXPECT_DOUBLE_EQ(frame->x, c.expected->x);
    EXPECT_DOUBLE_EQ(frame->y, c.expected->y);
    EXPECT_DOUBLE_EQ(frame->width, c.expected->width);
    EXPECT_DOUBLE_EQ(frame->height, c.expected->height);
  }
}

TEST(ReadAnchorFile, ReadsRegularFilesOnlyAndStaysBounded) {
  testsupport::TempDir dir("tvsender-test");
  dir.write("anchor", "100,50,80,36\n");
  EXPECT_EQ(readAnchorFile(dir.file("anchor")), "100,50,80,36\n");
  dir.write("empty", "");
  // An empty file is read successfully as empty text, unlike a missing one, which gives no text at
  // all.
  EXPECT_EQ(readAnchorFile(dir.file("empty")), "");
  EXPECT_FALSE(readAnchorFile(dir.file("missing")));
  EXPECT_FALSE(readAnchorFile(dir.path()));  // a folder
  EXPECT_FALSE(readAnchorFile(""));
  // One mebibyte of blanks is over the size limit; the file is refused whole, not cut short.
  dir.write("huge", std::string(1 << 20, ' '));
  EXPECT_FALSE(readAnchorFile(dir.file("huge")));
  // A pipe would block a plain read for ever.
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  EXPECT_FALSE(readAnchorFile(dir.file("fifo")));
  dir.write("secret", "1,2,3,4");
  chmod(dir.file("secret").c_str(), 0);
  // Permission bits do not stop the superuser, so the expectation would fail when the tests run as
  // root.
  if (geteuid() != 0) {  // root reads it anyway
    EXPECT_FALSE(readAnchorFile(dir.file("secret")));
  }
}

}  // namespace
}  // namespace tvsender
