/*
 * Checks how packets are cut out of a byte stream and how much of each payload is kept. Most tests
 * lay out headers and payloads in a TempFile, put a PacketReader on its descriptor and call
 * readPacket until the point of interest. For each packet a policy looks at the header and returns
 * a PayloadPlan: hold the payload whole, keep only its newest units, or drop it. All reads move
 * through one descriptor in order, so a good packet placed after an awkward one shows that exactly
 * the right number of bytes was consumed.
 */
#include "cardbridge/packet_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

#include "tests/cardbridge/stream_helpers.h"
#include "tests/support/byte_pattern.h"

namespace cardbridge {

namespace {

using streams::inHeader;
using streams::inPacket;
using streams::TempFile;

// Copies a payload into a string so that it can be compared directly with the strings the streams
// were built from.
template <class Bytes>
std::string bytesOf(const Bytes& v) {
  return std::string(v.begin(), v.end());
}

using testsupport::bytePattern;

// Holds a payload of whatever length the header announces, so it suits only streams whose lengths
// the test itself chose.
const PayloadPolicy kHoldAll = [](const wire::InHeader&) { return PayloadPlan::whole(); };

// The calls share the descriptor's position: four of six bytes go first, the zero-length read
// takes nothing, and the request for three then finds two.
TEST(ReadExactTest, AllBytesOrFalse) {
  TempFile in("abcdef");
  char buffer[8] = {};
  EXPECT_TRUE(readExact(in.fd(), buffer, 4));
  EXPECT_EQ(std::string(buffer, 4), "abcd");
  EXPECT_TRUE(readExact(in.fd(), buffer, 0));
  EXPECT_FALSE(readExact(in.fd(), buffer, 3));  // only two remain
  EXPECT_FALSE(readExact(-1, buffer, 1));        // a read error
}

// The reserved word also seeds each payload, so a packet delivered out of order would show up as
// different bytes. The type is compared with a literal 2 to pin the number on the wire.
TEST(PacketReaderTest, PacketsInOrderWithAnyReserved) {
  const std::vector<uint32_t> reservedValues = {0, 1, 0x7FFFFFFF, 0xFFFFFFFF};
  std::string stream;
  for (uint32_t r : reservedValues) stream += inPacket(wire::kPlayAudio, bytePattern(6, r), r);
  TempFile in(stream);
  PacketReader reader(in.fd());
  for (uint32_t r : reservedValues) {
    auto packet = reader.readPacket(kHoldAll);
    ASSERT_TRUE(packet) << r;
    EXPECT_EQ(packet->type, 2u);
    EXPECT_EQ(packet->length, 6u);
    EXPECT_EQ(packet->held, Packet::Held::Whole);
    EXPECT_EQ(bytesOf(packet->payload), bytePattern(6, r));
  }
  // A stream that ends cleanly between two packets is reported the same way as one cut short: no
  // packet.
  EXPECT_FALSE(reader.readPacket(kHoldAll));
}

TEST(PacketReaderTest, ZeroLengthPacketHasEmptyPayload) {
  TempFile in(inHeader(wire::kPlayVideo, 0) + inPacket(wire::kPlayAudio, "xy"));
  PacketReader reader(in.fd());
  auto first = reader.readPacket(kHoldAll);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->type, 1u);
  EXPECT_EQ(first->length, 0u);
  EXPECT_TRUE(first->payload.empty());
  auto second = reader.readPacket(kHoldAll);
  ASSERT_TRUE(second);
  EXPECT_EQ(bytesOf(second->payload), "xy");
}

// Every way the stream can end early gives end of stream and never a partial packet,
// whatever the plan for the payload.
TEST(PacketReaderTest, CutShortStreamsEndTheStream) {
  // This packet precedes each broken tail, so a failure on the second read comes from the tail and
  // not from the setup.
  const std::string good = inPacket(wire::kPlayAudio, "ok");
  struct Case {
    const char* what;
    std::string tail;
  };
  const std::vector<Case> cases = {
      {"nothing", ""},
      {"header of 10 bytes", inHeader(wire::kPlayVideo, 4).substr(0, 10)},
      {"header of 15 bytes", inHeader(wire::kPlayVideo, 4).substr(0, 15)},
      {"payload 1 short", inHeader(wire::kPlayVideo, 4) + "abc"},
      {"payload missing", inHeader(wire::kPlayVideo, 4)},
      {"huge payload announced", inHeader(wire::kPlayVideo, 0xFFFFFFFFu) + "abc"},
      {"long payload cut after 3 MiB", inHeader(wire::kPlayAudio, 5u << 20) + bytePattern(3u << 20)},
  };
  // The limit of 8 still holds "ok" and the announced 4-byte payloads whole, while the huge
  // announced lengths exceed it and need no buffer of that size.
  const std::vector<std::pair<const char*, PayloadPolicy>> policies = {
      {"whole", holdUpTo(8)},
      {"drop", [](const wire::InHeader&) { return PayloadPlan::drop(); }},
      {"tail", [](const wire::InHeader&) { return soundPlan(4); }},
  };
  for (const Case& c : cases) {
    for (const auto& [name, policy] : policies) {
      TempFile in(good + c.tail);
      PacketReader reader(in.fd());
      auto first = reader.readPacket(policy);
      ASSERT_TRUE(first) << c.what << " / " << name;
      EXPECT_FALSE(reader.readPacket(policy)) << c.what << " / " << name;
    }
  }
}

// A wrong magic is final: the reader does not search ahead for the next good header. One value is
// a single step above the real 0x424D5246, another is the same four bytes reversed.
TEST(PacketReaderTest, WrongMagicEndsTheStreamEvenBeforeGoodPackets) {
  for (uint32_t magic : {0u, 0x424D5247u, 0x46524D42u /* "BMRF" */, 0xFFFFFFFFu}) {
    TempFile in(inHeader(wire::kPlayAudio, 2, 0, magic) + "ab" + inPacket(wire::kPlayAudio, "cd"));
    PacketReader reader(in.fd());
    EXPECT_FALSE(reader.readPacket(kHoldAll)) << std::hex << magic;
  }
}

// Skipping is the policy's decision. The reader still returns a packet with the type and announced
// length, and consumes the 100 payload bytes so that the next header is read from its true start.
TEST(PacketReaderTest, UnknownTypesAreConsumedAndSkipped) {
  TempFile in(inPacket(7, bytePattern(100)) + inPacket(0, "z") + inPacket(wire::kPlayVideo, "next"));
  PacketReader reader(in.fd());
  // The playout loop holds only the types it uses.
  const PayloadPolicy policy = [](const wire::InHeader& h) {
    return h.type == wire::kPlayVideo ? PayloadPlan::whole() : PayloadPlan::drop();
  };
  auto seven = reader.readPacket(policy);
  ASSERT_TRUE(seven);
  EXPECT_EQ(seven->type, 7u);
  EXPECT_EQ(seven->length, 100u);
  EXPECT_EQ(seven->held, Packet::Held::Nothing);
  EXPECT_TRUE(seven->payload.empty());
  auto zero = reader.readPacket(policy);
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->type, 0u);
  auto next = reader.readPacket(policy);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->type, 1u);
  EXPECT_EQ(bytesOf(next->payload), "next");
}

TEST(PacketReaderTest, OversizePayloadIsDroppedInStep) {
  const size_t big = (3u << 20) + 12345;  // several pieces and a partial one
  // The third packet is exactly one piece long, with no remainder; a miscount there would shift
  // the header of "after".
  TempFile in(inPacket(wire::kPlayVideo, bytePattern(big)) + inPacket(wire::kPlayVideo, "fits") +
              inPacket(wire::kPlayVideo, bytePattern(kPieceBytes)) + inPacket(wire::kPlayAudio, "after"));
  PacketReader reader(in.fd());
  // The limit is inclusive: the five bytes of "after" are still held.
  const PayloadPolicy policy = holdUpTo(5);

  auto dropped = reader.readPacket(policy);
  ASSERT_TRUE(dropped);
  EXPECT_EQ(dropped->length, big);
  EXPECT_EQ(dropped->held, Packet::Held::Nothing);
  // Zero capacity, not just zero size, shows that no storage was set aside for a payload that is
  // thrown away.
  EXPECT_EQ(dropped->payload.capacity(), 0u);

  auto fits = reader.readPacket(policy);
  ASSERT_TRUE(fits);
  EXPECT_EQ(bytesOf(fits->payload), "fits");

  auto exactPiece = reader.readPacket(policy);
  ASSERT_TRUE(exactPiece);
  EXPECT_EQ(exactPiece->held, Packet::Held::Nothing);

  auto after = reader.readPacket(policy);
  ASSERT_TRUE(after);
  EXPECT_EQ(bytesOf(after->payload), "after");
  EXPECT_FALSE(reader.readPacket(policy));
}

TEST(PacketReaderTest, CallerBufferIsReusedWithoutReallocation) {
  const std::string frame = bytePattern(64);
  TempFile in(inPacket(wire::kPlayVideo, frame) + inPacket(wire::kPlayVideo, bytePattern(64, 9)));
  PacketReader reader(in.fd());

  PayloadBytes released(64, 0);
  const uint8_t* storage = released.data();
  // The policy gives its buffer away by moving it into the plan, and the packet then owns it.
  // Equal data pointers below prove that the bytes were read straight into that storage.
  auto first = reader.readPacket([&](const wire::InHeader&) { return PayloadPlan::whole(std::move(released)); });
  ASSERT_TRUE(first);
  EXPECT_EQ(first->payload.data(), storage);
  EXPECT_EQ(bytesOf(first->payload), frame);

  // Hand the same storage back for the next frame, as the playout loop does.
  PayloadBytes again = std::move(first->payload);
  auto second = reader.readPacket([&](const wire::InHeader&) { return PayloadPlan::whole(std::move(again)); });
  ASSERT_TRUE(second);
  EXPECT_EQ(second->payload.data(), storage);
  EXPECT_EQ(bytesOf(second->payload), bytePattern(64, 9));
}

// The kernel copies out of a pipe much faster into memory that starts on a cache line; a
// picture gets pages of its own.
TEST(PacketReaderTest, HeldPayloadsStartOnACacheLineAndPicturesOnAPage) {
  const std::string big = bytePattern(3 << 20);
  TempFile in(inPacket(wire::kPlayVideo, "small") + inPacket(wire::kPlayVideo, big));
  PacketReader reader(in.fd());
  // With this limit no 32-bit length is too large. Both packets stay alive together, so the two
  // payloads cannot share one allocation.
  const auto small = reader.readPacket(holdUpTo(UINT32_MAX));
  const auto large = reader.readPacket(holdUpTo(UINT32_MAX));
  ASSERT_TRUE(small && large);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(small->payload.data()) % 64, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(large->payload.data()) % 4096, 0u);
  EXPECT_EQ(bytesOf(large->payload), big);
}

// Units are two bytes here. For length 13 and a bound of 5 there are six whole units, so the
// oldest goes and bytes 2 to 11 stay; byte 12 is half a unit and is dropped. Length 11 has only
// five whole units, is not over the bound, and so keeps its odd byte.
TEST(PacketReaderTest, TailKeepsTheNewestWholeUnits) {
  struct Case {
    size_t length;
    uint64_t maxUnits;
    Packet::Held held;
    size_t keepFrom;  // offset of the first byte kept
    size_t keepTo;    // one past the last byte kept
  };
  const std::vector<Case> cases = {
      {0, 5, Packet::Held::Whole, 0, 0},
      {10, 5, Packet::Held::Whole, 0, 10},  // exactly at the bound: whole
      {11, 5, Packet::Held::Whole, 0, 11},  // five samples and an odd byte: whole
      {12, 5, Packet::Held::Tail, 2, 12},
      {13, 5, Packet::Held::Tail, 2, 12},  // the odd last byte is no sample
      {1001, 5, Packet::Held::Tail, 990, 1000},
      {(2u << 20) + 3, 3, Packet::Held::Tail, (2u << 20) - 4, (2u << 20) + 2},
  };
  for (const Case& c : cases) {
    const std::string payload = bytePattern(c.length, static_cast<uint32_t>(c.length));
    // The trailing "ok" is found only if both the skipped front and an odd last byte have been
    // consumed.
    TempFile in(inPacket(wire::kPlayAudio, payload) + inPacket(wire::kPlayAudio, "ok"));
    PacketReader reader(in.fd());
    const PayloadPolicy policy = [&](const wire::InHeader&) {
      return PayloadPlan::tail(c.maxUnits, 2);
    };
    auto packet = reader.readPacket(policy);
    ASSERT_TRUE(packet) << c.length;
    EXPECT_EQ(packet->length, c.length);
    EXPECT_EQ(packet->held, c.held) << c.length;
    EXPECT_EQ(bytesOf(packet->payload), payload.substr(c.keepFrom, c.keepTo - c.keepFrom))
        << c.length;
    // The extra byte allows for the odd one in a payload held whole. The bound also rules out
    // buffering a 2 MiB payload just to keep its last six bytes.
    EXPECT_LE(packet->payload.capacity(), c.maxUnits * 2 + 1) << c.length;
    auto next = reader.readPacket(policy);
    ASSERT_TRUE(next) << c.length;
    EXPECT_EQ(bytesOf(next->payload), "ok");
  }
}

// A small model of the playout sound queue: append whole samples, then, once the queue
// holds more than the ceiling, keep only the newest half of it.
void appendToQueue(std::deque<int16_t>& queue, const std::string& payload, size_t ceiling) {
  // The condition leaves out an odd last byte, and an empty payload adds nothing.
  for (size_t i = 0; i + 1 < payload.size(); i += 2) {
    int16_t sample;
    std::memcpy(&sample, payload.data() + i, 2);
    queue.push_back(sample);
  }
  // With a ceiling of 8, eight samples stay as they are, but nine are cut to the newest four.
  if (queue.size() > ceiling) {
    while (queue.size() > ceiling / 2) queue.pop_front();
  }
}

// Tries each starting fill from empty to full against payloads of 0 to 51 bytes, odd lengths
// included, and requires the same queue from the reduced payload as from the full one.
TEST(PacketReaderTest, ReducedSoundLeavesTheQueueAsTheWholePayloadWould) {
  constexpr size_t kCeiling = 8;  // stands for channels x 48000 samples
  for (size_t queued = 0; queued <= kCeiling; ++queued) {
    for (size_t length = 0; length <= 6 * kCeiling + 3; ++length) {
      const std::string payload = bytePattern(length, static_cast<uint32_t>(length * 31 + queued));
      std::deque<int16_t> start;
      // Gives the samples already queued distinct values, -1, -2 and so on, so the comparison
      // shows which of them survived.
      for (size_t i = 0; i < queued; ++i) start.push_back(static_cast<int16_t>(-1 - i));

      std::deque<int16_t> whole = start;
      appendToQueue(whole, payload, kCeiling);

      TempFile in(inPacket(wire::kPlayAudio, payload));
      PacketReader reader(in.fd());
      auto packet = reader.readPacket([](const wire::InHeader&) { return soundPlan(kCeiling); });
      ASSERT_TRUE(packet);
      // Nine samples, one above the ceiling, are enough to trigger the trim even on an empty
      // queue. Keeping just eight would go wrong: ten samples sent whole end as the newest four,
      // while eight would stay eight.
      EXPECT_LE(packet->payload.size(), (kCeiling + 1) * 2 + 1);
      std::deque<int16_t> reduced = start;
      appendToQueue(reduced, bytesOf(packet->payload), kCeiling);

      EXPECT_EQ(reduced, whole) << "queued " << queued << " length " << length;
    }
  }
}

TEST(DiscardUntilEndTest, ReadsEverything) {
  TempFile in(bytePattern(3u << 20));
  discardUntilEnd(in.fd());
  char c;
  // A result of 0 means end of file; unread bytes would give 1 and a read error -1.
  EXPECT_EQ(::read(in.fd(), &c, 1), 0);
}

// A writer that trickles bytes through a pipe: reads come back short and must be joined.
TEST(PacketReaderThreadsTest, ShortReadsAreJoined) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string stream = inPacket(wire::kPlayAudio, bytePattern(300)) + inPacket(9, bytePattern(77)) +
                             inPacket(wire::kPlayVideo, "tail");
  std::thread writer([&] {
    // Seven-byte writes split even the 16-byte header, which spans at least three of them.
    for (size_t at = 0; at < stream.size(); at += 7) {
      const size_t n = std::min<size_t>(7, stream.size() - at);
      // Leaving the loop early still reaches the close, so the reader sees an end of stream and
      // does not wait forever.
      if (::write(fds[1], stream.data() + at, n) != static_cast<ssize_t>(n)) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::close(fds[1]);
  });
  PacketReader reader(fds[0]);
  const PayloadPolicy policy = [](const wire::InHeader& h) {
    return h.type == 9 ? PayloadPlan::drop() : PayloadPlan::whole();
  };
  auto a = reader.readPacket(policy);
  auto b = reader.readPacket(policy);
  auto c = reader.readPacket(policy);
  // This read returns only once the writer has closed its end, because an open but empty pipe
  // blocks.
  auto end = reader.readPacket(policy);
  // The join comes before the read end is closed, since writing to a pipe with no reader raises
  // SIGPIPE. It also comes before the ASSERT, which returns from the test on failure; destroying a
  // thread that is still joinable would terminate the process.
  writer.join();
  ::close(fds[0]);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(bytesOf(a->payload), bytePattern(300));
  EXPECT_EQ(b->type, 9u);
  EXPECT_EQ(bytesOf(c->payload), "tail");
  EXPECT_FALSE(end);
}

}  // namespace

}  // namespace cardbridge
