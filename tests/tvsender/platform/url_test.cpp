/*
 * Checks that parseUrl() keeps accepted text unchanged, relative references included, and gives
 * nothing for malformed text.
 */
#include "tvsender/platform/url.h"

#include <gtest/gtest.h>

namespace tvsender::platform {
namespace {

TEST(ParseUrl, AcceptsUriReferencesAndRefusesTheRest) {
  const char* accepted[] = {
      "http://127.0.0.1:8080/live/index.m3u8",
      "https://example.com/a?b=c#d",
      "file:///tmp/stream.m3u8",
      "rtsp://[::1]:554/x",
      "relative/path",
  };
  for (const char* text : accepted) {
    auto url = parseUrl(text);
    ASSERT_TRUE(url) << text;
    EXPECT_EQ(url->text(), text);
  }
  // Strings rather than char pointers, because one entry holds a NUL: its explicit length of 11
  // keeps the NUL and the x after it.
  const std::string refused[] = {
      "",
      "http://exa mple.com/",
      "http://[::1/x",
      "http://host/%zz",
      "a\"b",
      std::string("http://h/\0x", 11),
      "\xff\xfe",
  };
  for (const std::string& text : refused) EXPECT_FALSE(parseUrl(text)) << text;
}

}  // namespace
}  // namespace tvsender::platform
