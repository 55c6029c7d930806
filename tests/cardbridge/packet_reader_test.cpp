#include "cardbridge/packet_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

#include "tests/cardbridge/stream_helpers.h"
#include "tests/support/byte_pattern.h"
#include "tests/support/in_packet.h"

namespace cardbridge {

namespace {

using testsupport::inHeader;
using testsupport::inPacket;
using streams::TempFile;

// Copies a payload into a string so that it can be compared directly with the strings the streams
// were built from.
template <class Bytes>
std::string bytesOf(const Bytes& v) {
  return std::string(v.begin(), v.end());
}

using testsupport::bytePattern;

// What a caller asks for once it has seen a header.
using Ask = std::function<PayloadRead(PacketReader&, const wire::InHeader&, PayloadBytes&)>;

const Ask kWhole = [](PacketReader& r, const wire::InHeader&, PayloadBytes& into) {
  return r.readWhole(into);
};
const Ask kSkip = [](PacketReader& r, const wire::InHeader&, PayloadBytes&) {
  return r.skipPayload();
};
// Asks for nothing: the next header reads the payload through.
const Ask kNotAsked = [](PacketReader&, const wire::InHeader&, PayloadBytes&) {
  return PayloadRead::Nothing;
};
Ask wholeUpTo(uint64_t maxBytes) {
  return [maxBytes](PacketReader& r, const wire::InHeader& h, PayloadBytes& into) {
    return h.length <= maxBytes ? r.readWhole(into) : r.skipPayload();
  };
}
Ask sound(uint64_t ceiling) {
  return [ceiling](PacketReader& r, const wire::InHeader&, PayloadBytes& into) {
    return r.readSound(into, ceiling);
  };
}

struct Pulled {
  wire::InHeader header;
  PayloadRead read;
  std::string bytes;  // what the storage held afterwards
};

// One packet as a caller pulls it, or none at end of stream (no header, or a payload cut
// short, which must leave the storage empty).
std::optional<Pulled> pull(PacketReader& reader, const Ask& ask, PayloadBytes& into) {
  const std::optional<wire::InHeader> header = reader.readHeader();
  if (!header) return std::nullopt;
  const PayloadRead read = ask(reader, *header, into);
  if (read == PayloadRead::End) {
    EXPECT_TRUE(into.empty()) << "a payload cut short is never delivered";
    return std::nullopt;
  }
  return Pulled{*header, read, bytesOf(into)};
}

std::optional<Pulled> pull(PacketReader& reader, const Ask& ask = kWhole) {
  PayloadBytes into;
  return pull(reader, ask, into);
}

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

TEST(PacketReaderTest, PacketsInOrderWithAnyReserved) {
  const std::vector<uint32_t> reservedValues = {0, 1, 0x7FFFFFFF, 0xFFFFFFFF};
  std::string stream;
  for (uint32_t r : reservedValues) {
    stream += inPacket(wire::InHeader{wire::kPacketMagic, wire::kPlayAudio, 0, r}, bytePattern(6, r));
  }
  TempFile in(stream);
  PacketReader reader(in.fd());
  for (uint32_t r : reservedValues) {
    auto packet = pull(reader);
    ASSERT_TRUE(packet) << r;
    EXPECT_EQ(packet->header.type, 2u);
    EXPECT_EQ(packet->header.length, 6u);
    EXPECT_EQ(packet->read, PayloadRead::Whole);
    EXPECT_EQ(packet->bytes, bytePattern(6, r));
  }
  EXPECT_FALSE(reader.readHeader());
}

TEST(PacketReaderTest, ZeroLengthPacketHasEmptyPayload) {
  TempFile in(inHeader(wire::kPlayVideo, 0) + inPacket(wire::kPlayAudio, "xy"));
  PacketReader reader(in.fd());
  PayloadBytes into(5, 'q');  // left over from an earlier packet
  auto first = pull(reader, kWhole, into);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->header.type, 1u);
  EXPECT_EQ(first->header.length, 0u);
  EXPECT_EQ(first->read, PayloadRead::Whole);
  EXPECT_TRUE(first->bytes.empty());
  auto second = pull(reader);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->bytes, "xy");
}

// Every way the stream can end early gives end of stream and never a partial packet,
// whatever the caller asks for, and end of stream stays the answer. A caller that asks for
// no payload sees a whole header, then end of stream at the next one.
TEST(PacketReaderTest, CutShortStreamsEndTheStream) {
  const std::string good = inPacket(wire::kPlayAudio, "ok");
  struct Case {
    const char* what;
    std::string tail;
    bool headerWhole;
  };
  const std::vector<Case> cases = {
      {"nothing", "", false},
      {"header of 10 bytes", inHeader(wire::kPlayVideo, 4).substr(0, 10), false},
      {"header of 15 bytes", inHeader(wire::kPlayVideo, 4).substr(0, 15), false},
      {"payload 1 short", inHeader(wire::kPlayVideo, 4) + "abc", true},
      {"payload missing", inHeader(wire::kPlayVideo, 4), true},
      {"huge payload announced", inHeader(wire::kPlayVideo, 0xFFFFFFFFu) + "abc", true},
      {"long payload cut after 3 MiB",
       inHeader(wire::kPlayAudio, 5u << 20) + bytePattern(3u << 20), true},
  };
  struct Asking {
    const char* name;
    Ask ask;
    bool asksForNone;
  };
  const std::vector<Asking> asks = {
      {"whole", wholeUpTo(8), false},
      {"skipped", kSkip, false},
      {"not asked", kNotAsked, true},
      {"sound", sound(4), false},
  };
  for (const Case& c : cases) {
    for (const Asking& a : asks) {
      SCOPED_TRACE(std::string(c.what) + " / " + a.name);
      TempFile in(good + c.tail);
      PacketReader reader(in.fd());
      ASSERT_TRUE(pull(reader, a.ask));
      EXPECT_EQ(pull(reader, a.ask).has_value(), a.asksForNone && c.headerWhole);
      EXPECT_FALSE(reader.readHeader());
      PayloadBytes into(3, 'x');
      EXPECT_EQ(reader.readWhole(into), PayloadRead::End);
      EXPECT_TRUE(into.empty());
    }
  }
}

TEST(PacketReaderTest, WrongMagicEndsTheStreamEvenBeforeGoodPackets) {
  for (uint32_t magic : {0u, 0x424D5247u, 0x46524D42u /* "BMRF" */, 0xFFFFFFFFu}) {
    TempFile in(inHeader(wire::InHeader{magic, wire::kPlayAudio, 2, 0}) + "ab" +
                inPacket(wire::kPlayAudio, "cd"));
    PacketReader reader(in.fd());
    EXPECT_FALSE(reader.readHeader()) << std::hex << magic;
    EXPECT_FALSE(reader.readHeader()) << std::hex << magic;
  }
}

TEST(PacketReaderTest, UnknownTypesAreConsumedAndSkipped) {
  TempFile in(inPacket(7, bytePattern(100)) + inPacket(0, "z") + inPacket(wire::kPlayVideo, "next"));
  PacketReader reader(in.fd());
  // The playout loop asks only for the types it uses.
  auto seven = pull(reader, kNotAsked);
  ASSERT_TRUE(seven);
  EXPECT_EQ(seven->header.type, 7u);
  EXPECT_EQ(seven->header.length, 100u);
  auto zero = pull(reader, kSkip);
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->header.type, 0u);
  EXPECT_EQ(zero->read, PayloadRead::Nothing);
  auto next = pull(reader);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->header.type, 1u);
  EXPECT_EQ(next->bytes, "next");
}

// Only the first ask after a header reads its payload.
TEST(PacketReaderTest, OnePayloadPerHeader) {
  TempFile in(inPacket(wire::kPlayVideo, "one") + inPacket(wire::kPlayVideo, "two"));
  PacketReader reader(in.fd());
  PayloadBytes into;
  EXPECT_EQ(reader.readWhole(into), PayloadRead::Nothing) << "before any header";
  ASSERT_TRUE(reader.readHeader());
  EXPECT_EQ(reader.readWhole(into), PayloadRead::Whole);
  EXPECT_EQ(bytesOf(into), "one");
  EXPECT_EQ(reader.readWhole(into), PayloadRead::Nothing);
  EXPECT_TRUE(into.empty());
  EXPECT_EQ(reader.skipPayload(), PayloadRead::Nothing);
  auto two = pull(reader);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->bytes, "two");
}

TEST(PacketReaderTest, OversizePayloadIsDroppedInStep) {
  const size_t big = (3u << 20) + 12345;  // several pieces and a partial one
  TempFile in(inPacket(wire::kPlayVideo, bytePattern(big)) + inPacket(wire::kPlayVideo, "fits") +
              inPacket(wire::kPlayVideo, bytePattern(kPieceBytes)) + inPacket(wire::kPlayAudio, "after"));
  PacketReader reader(in.fd());
  const Ask ask = wholeUpTo(5);
  PayloadBytes into;

  auto dropped = pull(reader, ask, into);
  ASSERT_TRUE(dropped);
  EXPECT_EQ(dropped->header.length, big);
  EXPECT_EQ(dropped->read, PayloadRead::Nothing);
  EXPECT_EQ(into.capacity(), 0u);

  auto fits = pull(reader, ask, into);
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->bytes, "fits");

  auto exactPiece = pull(reader, ask, into);
  ASSERT_TRUE(exactPiece);
  EXPECT_EQ(exactPiece->read, PayloadRead::Nothing);

  auto after = pull(reader, ask, into);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->bytes, "after");
  EXPECT_FALSE(reader.readHeader());
}

// Storage large enough is read into where it is; storage too small is let go and replaced.
TEST(PacketReaderTest, CallerStorageIsReusedWhenLargeEnough) {
  TempFile in(inPacket(wire::kPlayVideo, bytePattern(64, 3)) +
              inPacket(wire::kPlayVideo, bytePattern(64, 9)) +
              inPacket(wire::kPlayVideo, bytePattern(32, 5)) +
              inPacket(wire::kPlayVideo, bytePattern(65, 7)));
  PacketReader reader(in.fd());

  PayloadBytes into(64, 0);
  const uint8_t* storage = into.data();
  for (const auto& [length, seed] : {std::pair{64, 3}, {64, 9}, {32, 5}}) {
    auto packet = pull(reader, kWhole, into);
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->bytes, bytePattern(length, seed));
    EXPECT_EQ(into.data(), storage) << length;
  }
  auto larger = pull(reader, kWhole, into);
  ASSERT_TRUE(larger);
  EXPECT_EQ(larger->bytes, bytePattern(65, 7));
  EXPECT_GE(into.capacity(), 65u);
}

// The kernel copies out of a pipe much faster into memory that starts on a cache line; a
// picture gets pages of its own.
TEST(PacketReaderTest, HeldPayloadsStartOnACacheLineAndPicturesOnAPage) {
  const std::string big = bytePattern(3 << 20);
  TempFile in(inPacket(wire::kPlayVideo, "small") + inPacket(wire::kPlayVideo, big));
  PacketReader reader(in.fd());
  PayloadBytes small;
  PayloadBytes large;
  ASSERT_TRUE(pull(reader, kWhole, small));
  ASSERT_TRUE(pull(reader, kWhole, large));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(small.data()) % 64, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(large.data()) % 4096, 0u);
  EXPECT_EQ(bytesOf(large), big);
}

TEST(PacketReaderTest, NewestKeepsTheNewestWholeUnits) {
  struct Case {
    size_t length;
    uint64_t maxUnits;
    PayloadRead read;
    size_t keepFrom;  // offset of the first byte kept
    size_t keepTo;    // one past the last byte kept
  };
  const std::vector<Case> cases = {
      {0, 5, PayloadRead::Whole, 0, 0},
      {10, 5, PayloadRead::Whole, 0, 10},  // exactly at the bound: whole
      {11, 5, PayloadRead::Whole, 0, 11},  // five samples and an odd byte: whole
      {12, 5, PayloadRead::Tail, 2, 12},
      {13, 5, PayloadRead::Tail, 2, 12},  // the odd last byte is no sample
      {1001, 5, PayloadRead::Tail, 990, 1000},
      {(2u << 20) + 3, 3, PayloadRead::Tail, (2u << 20) - 4, (2u << 20) + 2},
  };
  for (const Case& c : cases) {
    const std::string payload = bytePattern(c.length, static_cast<uint32_t>(c.length));
    TempFile in(inPacket(wire::kPlayAudio, payload) + inPacket(wire::kPlayAudio, "ok"));
    PacketReader reader(in.fd());
    const Ask ask = [&](PacketReader& r, const wire::InHeader&, PayloadBytes& into) {
      return r.readNewest(into, c.maxUnits, 2);
    };
    PayloadBytes into;
    auto packet = pull(reader, ask, into);
    ASSERT_TRUE(packet) << c.length;
    EXPECT_EQ(packet->header.length, c.length);
    EXPECT_EQ(packet->read, c.read) << c.length;
    EXPECT_EQ(packet->bytes, payload.substr(c.keepFrom, c.keepTo - c.keepFrom)) << c.length;
    EXPECT_LE(into.capacity(), c.maxUnits * 2 + 1) << c.length;
    auto next = pull(reader, ask);
    ASSERT_TRUE(next) << c.length;
    EXPECT_EQ(next->bytes, "ok");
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

TEST(PacketReaderTest, ReducedSoundLeavesTheQueueAsTheWholePayloadWould) {
  constexpr size_t kCeiling = 8;  // stands for channels x 48000 samples
  for (size_t queued = 0; queued <= kCeiling; ++queued) {
    for (size_t length = 0; length <= 6 * kCeiling + 3; ++length) {
      const std::string payload = bytePattern(length, static_cast<uint32_t>(length * 31 + queued));
      std::deque<int16_t> start;
      for (size_t i = 0; i < queued; ++i) start.push_back(static_cast<int16_t>(-1 - i));

      std::deque<int16_t> whole = start;
      appendToQueue(whole, payload, kCeiling);

      TempFile in(inPacket(wire::kPlayAudio, payload));
      PacketReader reader(in.fd());
      auto packet = pull(reader, sound(kCeiling));
      ASSERT_TRUE(packet);
      EXPECT_LE(packet->bytes.size(), (kCeiling + 1) * 2 + 1);
      std::deque<int16_t> reduced = start;
      appendToQueue(reduced, packet->bytes, kCeiling);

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

// A stop request (the stop signal's pipe turned readable) ends the stream like its end:
// between packets, in the middle of a payload, and while the host still has bytes waiting
// (the stop wins); the capture's wait on standard input ends the same way.
TEST(PacketReaderTest, StopRequestEndsTheStream) {
  int input[2];
  int stop[2];
  ASSERT_EQ(::pipe(input), 0);
  ASSERT_EQ(::pipe(stop), 0);
  const std::string first = inPacket(wire::kPlayAudio, bytePattern(8));
  const std::string cut = inPacket(wire::kPlayAudio, bytePattern(100)).substr(0, 50);
  ASSERT_EQ(::write(input[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
  ASSERT_EQ(::write(input[1], cut.data(), cut.size()), static_cast<ssize_t>(cut.size()));
  PacketReader reader(input[0], stop[0]);
  auto packet = pull(reader);
  ASSERT_TRUE(packet);
  EXPECT_EQ(packet->bytes, bytePattern(8));
  auto header = reader.readHeader();  // the cut packet's header, its payload not all there
  ASSERT_TRUE(header);
  ASSERT_EQ(::write(stop[1], "x", 1), 1);
  PayloadBytes into;
  EXPECT_EQ(reader.readWhole(into), PayloadRead::End);
  EXPECT_FALSE(reader.readHeader());

  // Bytes waiting on the input do not hold a stop up.
  PacketReader later(input[0], stop[0]);
  const std::string more = inPacket(wire::kPlayAudio, bytePattern(4));
  ASSERT_EQ(::write(input[1], more.data(), more.size()), static_cast<ssize_t>(more.size()));
  EXPECT_FALSE(later.readHeader());
  char sink[4];
  EXPECT_FALSE(readExact(input[0], sink, 4, stop[0]));
  discardUntilEnd(input[0], stop[0]);  // returns: the stop is asked for
  for (int fd : {input[0], input[1], stop[0], stop[1]}) ::close(fd);
}

// A writer that trickles bytes through a pipe: reads come back short and must be joined,
// and on a non-blocking pipe an empty one is waited on.
TEST(PacketReaderThreadsTest, ShortReadsAreJoined) {
  for (const bool nonBlocking : {false, true}) {
    SCOPED_TRACE(nonBlocking ? "non-blocking" : "blocking");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    if (nonBlocking) {
      ASSERT_EQ(::fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
    }
    const std::string stream = inPacket(wire::kPlayAudio, bytePattern(300)) +
                               inPacket(9, bytePattern(77)) + inPacket(wire::kPlayVideo, "tail");
    std::thread writer([&] {
      for (size_t at = 0; at < stream.size(); at += 7) {
        const size_t n = std::min<size_t>(7, stream.size() - at);
        if (::write(fds[1], stream.data() + at, n) != static_cast<ssize_t>(n)) break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      ::close(fds[1]);
    });
    PacketReader reader(fds[0]);
    const Ask ask = [](PacketReader& r, const wire::InHeader& h, PayloadBytes& into) {
      return h.type == 9 ? r.skipPayload() : r.readWhole(into);
    };
    auto a = pull(reader, ask);
    auto b = pull(reader, ask);
    auto c = pull(reader, ask);
    auto end = pull(reader, ask);
    writer.join();
    ::close(fds[0]);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->bytes, bytePattern(300));
    EXPECT_EQ(b->header.type, 9u);
    EXPECT_EQ(c->bytes, "tail");
    EXPECT_FALSE(end);
  }
}

}  // namespace

}  // namespace cardbridge
