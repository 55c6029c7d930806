/*
 * Builds capture streams byte by byte, runs them through CaptureReader and checks the packets and
 * error sentences that come out. Tests on streams go through readAll, which puts the bytes in a
 * temporary file and calls next() until it returns something other than Packet. The collected
 * packets, final outcome, problem text, offset and buffer size are then compared with what was
 * written. The read error test drives the reader directly, since it needs a descriptor that cannot
 * be read.
 */
#include "host/capture_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "tests/host/tool_streams.h"

namespace host {

namespace {

using toolstreams::outHeader;
using toolstreams::outPacket;
using toolstreams::picture;

// The stream in a temporary file, read to its end.
struct Read {
  std::vector<CapturePacket> packets;
  // The outcome that ended the loop: End after a whole stream, Bad after an error.
  CaptureReader::Outcome last = CaptureReader::Outcome::End;
  std::string problem;
  uint64_t offset = 0;
  // The highest payload capacity seen after a call to next(), the last call included.
  size_t largestCapacity = 0;
};

Read readAll(const std::string& stream) {
  std::FILE* tmp = std::tmpfile();
  std::fwrite(stream.data(), 1, stream.size(), tmp);
  // The reader works on the bare descriptor, past stdio's buffer, so the bytes must reach the file
  // first. Writing leaves the file offset at the end; without the seek back to 0 the reader would
  // find no data.
  std::fflush(tmp);
  ::lseek(fileno(tmp), 0, SEEK_SET);
  CaptureReader reader(fileno(tmp));
  Read read;
  CapturePacket packet;
  for (;;) {
    read.last = reader.next(packet);
    // Measured before the outcome is tested, so that a packet refused partway through its payload
    // still counts.
    read.largestCapacity = std::max(read.largestCapacity, packet.payload.capacity());
    if (read.last != CaptureReader::Outcome::Packet) break;
    // A copy, because the same packet object is handed to next() again.
    read.packets.push_back(packet);
  }
  read.problem = reader.problem();
  read.offset = reader.offset();
  std::fclose(tmp);
  return read;
}

std::string bytesOf(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST(CaptureReaderTest, WellFormedStreamInOrder) {
  const std::string status = R"({"state":"running"})";
  const std::string sound = testsupport::bytePattern(16, 2);
  // Three of the six packets have no payload: they must be delivered like the others and must not
  // end the stream.
  const std::string stream = outPacket(wire::kStatus, status) + picture(3, 2, 5) +
                             outPacket(wire::kCaptureAudio, sound) + outHeader(wire::kCaptureVideo, 0, 0, 0) +
                             outPacket(wire::kCaptureAudio, "") + outHeader(wire::kCaptureVideo, 0, 7, 0);
  const auto read = readAll(stream);
  EXPECT_EQ(read.last, CaptureReader::Outcome::End);
  EXPECT_EQ(read.problem, "");
  EXPECT_EQ(read.offset, stream.size());
  ASSERT_EQ(read.packets.size(), 6u);
  EXPECT_EQ(read.packets[0].type, wire::kStatus);
  EXPECT_EQ(bytesOf(read.packets[0].payload), status);
  EXPECT_EQ(read.packets[1].type, wire::kCaptureVideo);
  EXPECT_EQ(read.packets[1].wordA, 3u);
  EXPECT_EQ(read.packets[1].wordB, 2u);
  EXPECT_EQ(bytesOf(read.packets[1].payload), testsupport::bytePattern(24, 5));
  EXPECT_EQ(read.packets[1].index, 1u);
  // The offset is that of the packet's header: 24 header bytes and 19 bytes of status text put the
  // second packet at byte 43.
  EXPECT_EQ(read.packets[1].offset, 24u + status.size());
  EXPECT_EQ(bytesOf(read.packets[2].payload), sound);
  EXPECT_TRUE(read.packets[3].payload.empty());
  EXPECT_EQ(read.packets[5].wordA, 7u);  // 7x0: an empty picture
}

// Every kind of bad input, with the sentence that names it. The good packet in front
// shows that counting and offsets follow the stream.
TEST(CaptureReaderTest, BadInputIsNamed) {
  const std::string good = outPacket(wire::kStatus, "{}");  // 26 bytes
  struct Case {
    const char* what;
    std::string tail;
    std::string problem;
  };
  // The sentences count packets from 1, while CapturePacket::index counts from 0. Several tails
  // are a header alone, yet their sentence is about the size and not about a stream that ends
  // early, so the length has to be judged before the payload is read. 0xFFFFFFFC is a multiple of
  // 4, which leaves its size as the only reason to refuse that sound.
  const std::vector<Case> cases = {
      {"cut header", outHeader(wire::kStatus, 0).substr(0, 10),
       "packet 2 at byte 26: the stream ends inside the header: 10 of 24 bytes"},
      {"wrong magic", outHeader(wire::kStatus, 0, 0, 0, 0x424D5247) + good,
       "packet 2 at byte 26: wrong magic 47 52 4D 42 (expected 46 52 4D 42, \"FRMB\")"},
      {"play header", toolstreams::outHeader(wire::kPlayVideo, 0),
       "packet 2 at byte 26: unknown packet type 1 (a capture stream holds types 3, 4 and 5)"},
      {"unknown type", outHeader(6, 0),
       "packet 2 at byte 26: unknown packet type 6 (a capture stream holds types 3, 4 and 5)"},
      {"cut picture", outHeader(wire::kCaptureVideo, 16, 2, 2) + "12345",
       "packet 2 at byte 26: the stream ends inside the CaptureVideo payload: 5 of 16 bytes"},
      {"cut status", outHeader(wire::kStatus, 5) + "{}",
       "packet 2 at byte 26: the stream ends inside the Status payload: 2 of 5 bytes"},
      {"picture length off by one", outHeader(wire::kCaptureVideo, 15, 2, 2) + testsupport::bytePattern(15),
       "packet 2 at byte 26: CaptureVideo of 2x2 pixels needs 16 bytes, but its length is 15"},
      {"empty picture with bytes", outPacket(wire::kCaptureVideo, "abcd", 0, 1),
       "packet 2 at byte 26: CaptureVideo of 0x1 pixels needs 0 bytes, but its length is 4"},
      // 65536 x 16384 x 4 is 2^32: a 32-bit product would wrap to the length 0.
      {"size wraps 32 bits", outHeader(wire::kCaptureVideo, 0, 65536, 16384),
       "packet 2 at byte 26: CaptureVideo of 65536x16384 pixels needs 4294967296 bytes, but "
       "its length is 0"},
      {"size wraps 64 bits", outHeader(wire::kCaptureVideo, 0, 0xFFFFFFFF, 0xFFFFFFFF),
       "packet 2 at byte 26: CaptureVideo of 4294967295x4294967295 pixels needs more than 2^64 "
       "bytes, but its length is 0"},
      {"picture too large", outHeader(wire::kCaptureVideo, 16384u * 8192 * 4, 16384, 8192),
       "packet 2 at byte 26: CaptureVideo of 16384x8192 pixels (536870912 bytes) is larger than "
       "this tool accepts (268435456 bytes)"},
      {"sound not whole frames", outPacket(wire::kCaptureAudio, "abcdef"),
       "packet 2 at byte 26: CaptureAudio length 6 is not a whole number of 4-byte sample "
       "frames"},
      {"sound too large", outHeader(wire::kCaptureAudio, 0xFFFFFFFC),
       "packet 2 at byte 26: CaptureAudio of 4294967292 bytes is larger than this tool accepts "
       "(16777216 bytes)"},
      {"status too large", outHeader(wire::kStatus, 65537),
       "packet 2 at byte 26: Status of 65537 bytes is larger than this tool accepts (65536 "
       "bytes)"},
      {"status with a line break", outPacket(wire::kStatus, "{\"a\":\n1}"),
       "packet 2 at byte 26: Status text holds a line break"},
  };
  for (const auto& c : cases) {
    const auto read = readAll(good + c.tail);
    EXPECT_EQ(read.last, CaptureReader::Outcome::Bad) << c.what;
    EXPECT_EQ(read.problem, c.problem) << c.what;
    EXPECT_EQ(read.packets.size(), 1u) << c.what;
  }
}

// Reading descriptor -1 fails with EBADF, which must come out as Bad and not as the End of an
// empty stream. The sentence closes with the system's text for that error.
TEST(CaptureReaderTest, ReadErrorIsNamed) {
  CaptureReader reader(-1);
  CapturePacket packet;
  EXPECT_EQ(reader.next(packet), CaptureReader::Outcome::Bad);
  EXPECT_EQ(reader.problem(), "packet 1 at byte 0: cannot read the stream: Bad file descriptor");
}

// A header that announces a large picture costs memory only for the bytes that arrive.
TEST(CaptureReaderTest, MemoryFollowsWhatArrives) {
  // 8192 x 8192 x 4 is 2^28, so the 32-bit product below does not wrap, and it does not exceed the
  // 268435456 bytes the reader accepts. The test thus gets past the size check and into the
  // payload.
  const uint32_t w = 8192, h = 8192;  // 256 MiB announced
  const auto read = readAll(outHeader(wire::kCaptureVideo, w * h * 4, w, h) + testsupport::bytePattern(1000));
  EXPECT_EQ(read.last, CaptureReader::Outcome::Bad);
  // 2 MiB leaves room for a buffer that grows in steps, but not for one reserved from the
  // announced length.
  EXPECT_LE(read.largestCapacity, size_t{2} << 20);
}

TEST(CaptureReaderTest, TypeNames) {
  EXPECT_EQ(packetTypeName(3), "CaptureVideo");
  EXPECT_EQ(packetTypeName(4), "CaptureAudio");
  EXPECT_EQ(packetTypeName(5), "Status");
  EXPECT_EQ(packetTypeName(9), "type 9");
}

}  // namespace

}  // namespace host
