/*
 * Checks the bytes that the status-line and packet writers put on a descriptor, from one thread
 * into a temporary file and then from several threads at once. Expected headers come from the wire
 * encoder through outHeaderBytes, so the single-threaded tests compare whole outputs. The threaded
 * ones mark what they write with the writer's number, then walk the output piece by piece to prove
 * nothing was torn, lost or, for packets, reordered. Closing the channels outlasts a single call,
 * so the test that does it reopens them before it ends.
 */
#include "cardbridge/channel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "cardbridge/mono_clock.h"
#include "wire/packet_format.h"
#include "tests/cardbridge/stream_helpers.h"
#include "tests/support/slow_pipe.h"

namespace cardbridge {

namespace {

using testsupport::SlowPipe;
using streams::TempFile;

// The magic is not set here and keeps the default that OutHeader gives it.
std::string outHeaderBytes(uint32_t type, uint32_t length, uint32_t a, uint32_t b) {
  wire::OutHeader h;
  h.type = type;
  h.length = length;
  h.wordA = a;
  h.wordB = b;
  const auto bytes = wire::encodeOutHeader(h);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(StatusLineTest, TextThenOneNewline) {
  TempFile out;
  printStatusTo(out.fd(), "{\"state\":\"stopped\"}");
  // Empty text still gets its newline, hence the two in a row in the expected output.
  printStatusTo(out.fd(), "");
  // The bytes c3 a9 are one UTF-8 letter and must pass through unescaped.
  printStatusTo(out.fd(), "{\"name\":\"Caf\xc3\xa9\"}");
  EXPECT_EQ(out.contents(), "{\"state\":\"stopped\"}\n\n{\"name\":\"Caf\xc3\xa9\"}\n");
}

// The last line of a run closes the lines: a free-slot or dropped line written later by
// another thread is dropped, not sent after "stopped"; likewise the last packet. A new run
// in the same process opens them again.
TEST(StatusLineTest, NothingFollowsTheLastLineOrPacket) {
  TempFile lines;
  printStatusTo(lines.fd(), "{\"dropped\":1}");
  printLastStatusTo(lines.fd(), "{\"state\":\"stopped\"}");
  printStatusTo(lines.fd(), "{\"free\":3}");
  // A second last line is dropped as well: the first one closed the lines.
  printLastStatusTo(lines.fd(), "{\"state\":\"stopped\"}");
  EXPECT_EQ(lines.contents(), "{\"dropped\":1}\n{\"state\":\"stopped\"}\n");

  // Nothing is reopened before this part, so it also shows that closing the lines above leaves
  // these packets free to go out.
  TempFile packets;
  const std::string stopped = "{\"state\":\"stopped\"}";
  sendPacketTo(packets.fd(), wire::kCaptureAudio, "abcd", 4, 0, 0);
  sendLastStatusTo(packets.fd(), stopped);
  sendPacketTo(packets.fd(), wire::kCaptureAudio, "abcd", 4, 0, 0);
  // The types are written as plain numbers, 4 for audio and 5 for status, so a changed constant
  // fails here.
  EXPECT_EQ(packets.contents(), outHeaderBytes(4, 4, 0, 0) + "abcd" +
                                    outHeaderBytes(5, static_cast<uint32_t>(stopped.size()), 0, 0) +
                                    stopped);

  // Takes no descriptor: it opens lines and packets together. Without it, later tests in the same
  // process would find their output dropped.
  reopenStatusChannels();
  TempFile again;
  printStatusTo(again.fd(), "{}");
  sendPacketTo(again.fd(), wire::kStatus, "{}", 2, 0, 0);
  EXPECT_EQ(again.contents(), "{}\n" + outHeaderBytes(5, 2, 0, 0) + "{}");
}

TEST(SendPacketTest, HeaderThenPayload) {
  TempFile out;
  // Two pixels by one at 4 bytes each make the 8 bytes expected as the length, with 2 and 1 as the
  // header's words.
  const std::string rgba(2 * 1 * 4, '\x7f');
  sendPacketTo(out.fd(), wire::kCaptureVideo, rgba.data(), static_cast<uint32_t>(rgba.size()), 2, 1);
  EXPECT_EQ(out.contents(), outHeaderBytes(3, 8, 2, 1) + rgba);
}

// A payload of several steps goes out whole, in order, right behind its header, and each
// packet that goes out moves the progress a slow host's reading shows as.
TEST(SendPacketTest, APayloadOfManyStepsIsWholeAndMovesTheProgress) {
  TempFile out;
  // The extra 17 bytes leave a short last step, so the remainder is covered as well as the full
  // steps.
  std::string payload(3 * kPacketStepBytes + 17, '\0');
  // The product alone repeats every 256 bytes; the division shifts it, so byte 0 is 0 but byte 256
  // is 1, and misplaced blocks show up.
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 13 + i / 251);
  const int64_t before = monoNs();
  sendPacketTo(out.fd(), wire::kCaptureVideo, payload.data(),
               static_cast<uint32_t>(payload.size()), 7, 9);
  EXPECT_EQ(out.contents(),
            outHeaderBytes(wire::kCaptureVideo, static_cast<uint32_t>(payload.size()), 7, 9) +
                payload);
  // The progress time must fall between the clock reading before the send and one taken now, which
  // also requires both to use the same clock.
  EXPECT_GE(packetProgressNs(), before);
  EXPECT_LE(packetProgressNs(), monoNs());
}

TEST(SendPacketTest, ZeroLengthIsJustTheHeader) {
  TempFile out;
  // The payload pointer is not read when the length is 0.
  sendPacketTo(out.fd(), wire::kCaptureAudio, nullptr, 0, 0, 0);
  EXPECT_EQ(out.contents(), outHeaderBytes(4, 0, 0, 0));
}

TEST(SendPacketTest, StatusHasNoNewlineAndNoZero) {
  TempFile out;
  const std::string text = "{\"state\":\"running\"}";
  // Guards the literal 19 passed as the length below.
  ASSERT_EQ(text.size(), 19u);
  sendPacketTo(out.fd(), wire::kStatus, text.data(), 19, 0, 0);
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
        // Lengths vary from packet to packet and stay under 9000. Thread 0 starts with an empty
        // payload, so bare headers are mixed in; its packet 93 wraps round to 21 bytes.
        const std::string payload((seq * 97 + t * 13) % 9000, static_cast<char>('a' + t));
        // The words carry the thread and its sequence number, which is how the reader below knows
        // who wrote a packet.
        sendPacketTo(out.fd(), wire::kStatus, payload.data(), static_cast<uint32_t>(payload.size()),
                     t, seq);
      }
    });
  }
  for (auto& w : writers) w.join();

  const std::string all = out.contents();
  std::vector<uint32_t> nextSeq(kThreads, 0);
  size_t at = 0;
  while (at < all.size()) {
    // Failures in the framing stop the test, since after one bad length the next header's position
    // means nothing.
    ASSERT_LE(at + wire::kOutHeaderBytes, all.size());
    uint8_t raw[wire::kOutHeaderBytes];
    std::memcpy(raw, all.data() + at, wire::kOutHeaderBytes);
    const wire::OutHeader h = wire::decodeOutHeader(raw);
    ASSERT_EQ(h.magic, wire::kPacketMagic) << "at byte " << at;
    // Must hold before wordA is used as an index on the next line.
    ASSERT_LT(h.wordA, kThreads);
    // Threads may interleave in any way, but within one thread the numbers must climb by one from
    // 0.
    EXPECT_EQ(h.wordB, nextSeq[h.wordA]++);
    at += wire::kOutHeaderBytes;
    ASSERT_LE(at + h.length, all.size());
    EXPECT_EQ(all.compare(at, h.length, std::string(h.length, static_cast<char>('a' + h.wordA))),
              0);
    at += h.length;
  }
  // The walk alone would accept output whose last packets are missing; the totals catch that.
  for (uint32_t t = 0; t < kThreads; ++t) EXPECT_EQ(nextSeq[t], kPerThread);
}

// A host that hands over a non-blocking pipe and reads slowly: the writers find it full
// over and over, and still every packet and every line arrives whole and in order.
TEST(ChannelThreadsTest, FullNonBlockingPipeTakesEveryPacketAndLineWhole) {
  SlowPipe pipe;
  constexpr uint32_t kThreads = 3;
  constexpr uint32_t kPerThread = 20;
  std::vector<std::thread> writers;
  for (uint32_t t = 0; t < kThreads; ++t) {
    writers.emplace_back([&pipe, t] {
      for (uint32_t seq = 0; seq < kPerThread; ++seq) {
        // The length follows from thread and sequence, so the reader can work it out again: thread
        // 2, packet 5 has 25002 bytes.
        const std::string payload(20000 + seq * 1000 + t, static_cast<char>('a' + t));
        sendPacketTo(pipe.fd(), wire::kCaptureVideo, payload.data(),
                     static_cast<uint32_t>(payload.size()), t, seq);
      }
    });
  }
  // All packets must be out before the line is written, because the reader expects the line at the
  // very end.
  for (auto& w : writers) w.join();
  const std::string line(6000, 'x');  // more than the pipe holds
  printStatusTo(pipe.fd(), line);
  const std::string all = pipe.finish();

  std::vector<uint32_t> nextSeq(kThreads, 0);
  size_t at = 0;
  // A packet starts with the letter F and the line is all x, so the loop ends at the line's first
  // byte.
  while (at + wire::kOutHeaderBytes <= all.size() && all[at] == 'F') {
    uint8_t raw[wire::kOutHeaderBytes];
    std::memcpy(raw, all.data() + at, wire::kOutHeaderBytes);
    const wire::OutHeader h = wire::decodeOutHeader(raw);
    ASSERT_EQ(h.magic, wire::kPacketMagic) << "at byte " << at;
    ASSERT_LT(h.wordA, kThreads);
    ASSERT_EQ(h.wordB, nextSeq[h.wordA]++);
    ASSERT_EQ(h.length, 20000 + h.wordB * 1000 + h.wordA);
    at += wire::kOutHeaderBytes;
    ASSERT_LE(at + h.length, all.size());
    ASSERT_EQ(all.compare(at, h.length, std::string(h.length, static_cast<char>('a' + h.wordA))),
              0);
    at += h.length;
  }
  for (uint32_t t = 0; t < kThreads; ++t) EXPECT_EQ(nextSeq[t], kPerThread);
  // What is left after the last packet must be exactly the line, with nothing before or after it.
  EXPECT_EQ(all.substr(at), line + "\n");
}

TEST(ChannelThreadsTest, ConcurrentLinesStayWhole) {
  TempFile out;
  constexpr int kThreads = 4;
  constexpr int kPerThread = 300;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&out, t] {
      // Each thread repeats its own digit to its own length, 200, 250, 300 or 350, so a mix of two
      // lines differs in both.
      const std::string line = "{\"dropped\":" + std::string(200 + t * 50, static_cast<char>('0' + t)) + "}";
      for (int i = 0; i < kPerThread; ++i) printStatusTo(out.fd(), line);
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
    // The text before the digits is 11 characters long, so this keeps the read of index 11 within
    // the line.
    ASSERT_GT(line.size(), 12u);
    // The first digit names the thread, from which the whole expected line is rebuilt below.
    const int t = line[11] - '0';
    ASSERT_GE(t, 0);
    ASSERT_LT(t, kThreads);
    EXPECT_EQ(line, "{\"dropped\":" + std::string(200 + t * 50, static_cast<char>('0' + t)) + "}");
    ++lines;
    at = end + 1;
  }
  // 4 threads of 300 lines give 1200. One thread's lines are identical, so their order cannot be
  // checked, only their number.
  EXPECT_EQ(lines, size_t{kThreads * kPerThread});
}

}  // namespace

}  // namespace cardbridge
