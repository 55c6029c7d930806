#include "cardbridge/channel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "cardbridge/packet_format.h"
#include "tests/cardbridge/stream_helpers.h"

namespace {

using streams::TempFile;

std::string outHeaderBytes(uint32_t type, uint32_t length, uint32_t a, uint32_t b) {
  OutHeader h;
  h.type = type;
  h.length = length;
  h.wordA = a;
  h.wordB = b;
  const auto bytes = encodeOutHeader(h);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(StatusLineTest, TextThenOneNewline) {
  TempFile out;
  printStatusTo(out.file(), "{\"state\":\"stopped\"}");
  printStatusTo(out.file(), "");
  printStatusTo(out.file(), "{\"name\":\"Caf\xc3\xa9\"}");
  EXPECT_EQ(out.contents(), "{\"state\":\"stopped\"}\n\n{\"name\":\"Caf\xc3\xa9\"}\n");
}

TEST(SendPacketTest, HeaderThenPayload) {
  TempFile out;
  const std::string rgba(2 * 1 * 4, '\x7f');
  sendPacketTo(out.file(), kCaptureVideo, rgba.data(), static_cast<uint32_t>(rgba.size()), 2, 1);
  EXPECT_EQ(out.contents(), outHeaderBytes(3, 8, 2, 1) + rgba);
}

TEST(SendPacketTest, ZeroLengthIsJustTheHeader) {
  TempFile out;
  // The payload pointer is not read when the length is 0.
  sendPacketTo(out.file(), kCaptureAudio, nullptr, 0, 0, 0);
  EXPECT_EQ(out.contents(), outHeaderBytes(4, 0, 0, 0));
}

TEST(SendPacketTest, StatusHasNoNewlineAndNoZero) {
  TempFile out;
  const std::string text = "{\"state\":\"running\"}";
  ASSERT_EQ(text.size(), 19u);
  sendPacketTo(out.file(), kStatus, text.data(), 19, 0, 0);
  EXPECT_EQ(out.contents(), outHeaderBytes(5, 19, 0, 0) + text);
}

// Several threads write packets at once; every packet must arrive whole and each
// thread's packets in its own order.
TEST(ChannelThreadsTest, ConcurrentPacketsStayWhole) {
  TempFile out;
  constexpr uint32_t kThreads = 4;
  constexpr uint32_t kPerThread = 150;
  std::vector<std::thread> writers;
  for (uint32_t t = 0; t < kThreads; ++t) {
    writers.emplace_back([&out, t] {
      for (uint32_t seq = 0; seq < kPerThread; ++seq) {
        const std::string payload((seq * 97 + t * 13) % 9000, static_cast<char>('a' + t));
        sendPacketTo(out.file(), kStatus, payload.data(), static_cast<uint32_t>(payload.size()),
                     t, seq);
      }
    });
  }
  for (auto& w : writers) w.join();

  const std::string all = out.contents();
  std::vector<uint32_t> nextSeq(kThreads, 0);
  size_t at = 0;
  while (at < all.size()) {
    ASSERT_LE(at + kOutHeaderBytes, all.size());
    uint8_t raw[kOutHeaderBytes];
    std::memcpy(raw, all.data() + at, kOutHeaderBytes);
    const OutHeader h = decodeOutHeader(raw);
    ASSERT_EQ(h.magic, kPacketMagic) << "at byte " << at;
    ASSERT_LT(h.wordA, kThreads);
    EXPECT_EQ(h.wordB, nextSeq[h.wordA]++);
    at += kOutHeaderBytes;
    ASSERT_LE(at + h.length, all.size());
    EXPECT_EQ(all.compare(at, h.length, std::string(h.length, static_cast<char>('a' + h.wordA))),
              0);
    at += h.length;
  }
  for (uint32_t t = 0; t < kThreads; ++t) EXPECT_EQ(nextSeq[t], kPerThread);
}

TEST(ChannelThreadsTest, ConcurrentLinesStayWhole) {
  TempFile out;
  constexpr int kThreads = 4;
  constexpr int kPerThread = 300;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&out, t] {
      const std::string line = "{\"dropped\":" + std::string(200 + t * 50, static_cast<char>('0' + t)) + "}";
      for (int i = 0; i < kPerThread; ++i) printStatusTo(out.file(), line);
    });
  }
  for (auto& w : writers) w.join();

  size_t lines = 0;
  const std::string all = out.contents();
  size_t at = 0;
  while (at < all.size()) {
    const size_t end = all.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    const std::string line = all.substr(at, end - at);
    ASSERT_GT(line.size(), 12u);
    const int t = line[11] - '0';
    ASSERT_GE(t, 0);
    ASSERT_LT(t, kThreads);
    EXPECT_EQ(line, "{\"dropped\":" + std::string(200 + t * 50, static_cast<char>('0' + t)) + "}");
    ++lines;
    at = end + 1;
  }
  EXPECT_EQ(lines, size_t{kThreads * kPerThread});
}

}  // namespace
