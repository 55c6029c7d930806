/*
 * Checks how a command line becomes launch settings, in two layers. A table pins down the owner
 * parser, which turns text into a 32-bit number or nothing. Literal argument lists then go through
 * the whole-line parser, where a missing or unusable URL refuses the launch, while a bad owner is
 * dropped and the rest kept.
 */
#include "tvsender/launch_args.h"

#include <gtest/gtest.h>

namespace tvsender {
namespace {

TEST(ParseOwner, StrictDecimalWithinThirtyTwoBits) {
  struct Case {
    const char* text;
    std::optional<int32_t> expected;
  };
  // One sign is optional, leading zeros are fine, and the rest of the text must be digits.
  // 2147483648 is one past the largest int32_t, so it yields nothing instead of wrapping to a
  // negative owner.
  const Case cases[] = {
      {"42", 42},
      {"+42", 42},
      {"-42", -42},
      {"0", 0},
      {"-0", 0},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"42abc", std::nullopt},
      {" 42", std::nullopt},
      {"42 ", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
      {"+-42", std::nullopt},
      {"--42", std::nullopt},
      {"4.2", std::nullopt},
      {"0x10", std::nullopt},
      {"\xd9\xa4\xd9\xa2", std::nullopt},  // Arabic-Indic digits are not ASCII digits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseOwner(c.text), c.expected) << "text: \"" << c.text << "\"";
  }
}

TEST(ParseLaunchArgs, PositionsAndAbsences) {
  // The first entry is the program's name, so a lone "tvsender" still lacks a URL.
  EXPECT_FALSE(parseLaunchArgs({"tvsender"}));
  EXPECT_FALSE(parseLaunchArgs({}));
  EXPECT_FALSE(parseLaunchArgs({"tvsender", ""}));
  EXPECT_FALSE(parseLaunchArgs({"tvsender", "http://exa mple/"}));

  auto onlyUrl = parseLaunchArgs({"tvsender", "http://host/live.m3u8"});
  ASSERT_TRUE(onlyUrl);
  EXPECT_EQ(onlyUrl->url.text(), "http://host/live.m3u8");
  EXPECT_FALSE(onlyUrl->owner);
  EXPECT_FALSE(onlyUrl->anchor);

  // The owner is entry 2 and the anchor entry 4, counted from 0; the entries after those change
  // nothing.
  auto all = parseLaunchArgs({"tvsender", "http://h/x", "+42", "whatever", "/tmp/anchor", "extra", "more"});
  ASSERT_TRUE(all);
  EXPECT_EQ(all->owner, 42);
  EXPECT_EQ(all->anchor, "/tmp/anchor");

  // A malformed owner is simply absent; the third argument is never examined.
  auto badOwner = parseLaunchArgs({"tvsender", "http://h/x", "42abc", ""});
  ASSERT_TRUE(badOwner);
  EXPECT_FALSE(badOwner->owner);
  // Four entries end at index 3, so the anchor is absent, which differs from the empty but present
  // anchor below.
  EXPECT_FALSE(badOwner->anchor);

  // Any anchor text is taken unchanged, even an empty one.
  auto emptyAnchor = parseLaunchArgs({"tvsender", "http://h/x", "", "", ""});
  ASSERT_TRUE(emptyAnchor);
  EXPECT_EQ(emptyAnchor->anchor, "");
}

}  // namespace
}  // namespace tvsender
