// The playout packet loop over a prepared input: which packets reach the shared state, that
// the stream stays in step past packets it does not keep, that an oversized sound payload
// leaves the queue exactly as the whole payload would, and that picture buffers are reused
// once nobody else holds them.
#include "cardbridge/playout/playout_input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/in_packet.h"
#include "wire/packet_format.h"

namespace cardbridge {

namespace {

int64_t gNow = 0;
int64_t fakeNow() { return ++gNow; }

Mode tinyMode() {
  Mode mode;
  mode.width = 4;
  mode.height = 3;
  mode.frameDuration = 1000;
  mode.timeScale = 60000;
  return mode;
}
constexpr size_t kFrame = 4 * 3 * 4;

// Every packet here carries a reserved word the loop must ignore.
std::string packet(uint32_t type, const std::string& payload, uint32_t magic = wire::kPacketMagic) {
  return testsupport::inPacket(wire::InHeader{magic, type, 0, 0xDEADBEEF}, payload);
}

std::string filled(size_t n, char c) { return std::string(n, c); }

std::vector<uint8_t> bytesOf(const Picture& picture) {
  return std::vector<uint8_t>(picture->data(), picture->data() + picture->size());
}

// Feeds `input` to the loop through a temporary file.
void feed(const std::string& input, const PlayoutLimits& limits, Shared& shared) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite(input.data(), 1, input.size(), file), input.size());
  std::fflush(file);
  std::rewind(file);
  feedPlayout(::fileno(file), limits, shared, fakeNow);
  std::fclose(file);
}

TEST(PlayoutInputTest, LimitsFollowTheModeAndChannels) {
  const PlayoutLimits limits = limitsFor(tinyMode(), 8, true);
  EXPECT_EQ(limits.frameBytes, kFrame);
  EXPECT_EQ(limits.soundCeiling, 8u * 48000);
  Mode huge = tinyMode();
  huge.width = 65536;
  huge.height = 65536;  // 16 GiB: no packet can announce it
  EXPECT_FALSE(limitsFor(huge, 2, true).frameBytes);
  huge.width = -4;
  EXPECT_FALSE(limitsFor(huge, 2, true).frameBytes);
}

TEST(PlayoutInputTest, OnlyWholeFramesBecomeThePicture) {
  Shared shared;
  gNow = 100;
  feed(packet(wire::kPlayVideo, filled(kFrame - 1, 'a')) + packet(wire::kPlayVideo, filled(kFrame + 1, 'b')) +
           packet(wire::kPlayVideo, filled(kFrame * 4, 'c')) + packet(7, filled(kFrame, 'd')) +
           packet(wire::kPlayVideo, "") + packet(wire::kPlayAudio, filled(10, 'e')),
       limitsFor(tinyMode(), 2, false), shared);
  EXPECT_FALSE(shared.hasFrame);
  EXPECT_FALSE(shared.frame);
  EXPECT_EQ(shared.samples.size(), 0u) << "sound is off";

  feed(packet(wire::kPlayVideo, filled(kFrame + 1, 'x')) + packet(wire::kPlayVideo, filled(kFrame, 'p')),
       limitsFor(tinyMode(), 2, false), shared);
  EXPECT_TRUE(shared.hasFrame);
  EXPECT_EQ(bytesOf(shared.frame), std::vector<uint8_t>(kFrame, 'p'));
  EXPECT_EQ(shared.frameTime, gNow);
}

// The loop's clock, which it reads under the lock at every store: notes where the bytes of
// each stored picture are and, when asked, holds the first one as a card frame would.
struct StoreWatch {
  Shared* shared = nullptr;
  bool holdFirst = false;
  Picture held;
  std::vector<const uint8_t*> storedAt;
};
StoreWatch* gWatch = nullptr;

int64_t watchingNow() {
  if (gWatch->holdFirst && !gWatch->held) gWatch->held = gWatch->shared->frame;
  gWatch->storedAt.push_back(gWatch->shared->frame->data());
  return fakeNow();
}

void feedWatched(const std::string& input, StoreWatch& watch) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite(input.data(), 1, input.size(), file), input.size());
  std::fflush(file);
  std::rewind(file);
  gWatch = &watch;
  feedPlayout(::fileno(file), limitsFor(tinyMode(), 2, false), *watch.shared, watchingNow);
  gWatch = nullptr;
  std::fclose(file);
}

std::string pictures(const std::string& fills) {
  std::string all;
  for (char c : fills) all += packet(wire::kPlayVideo, filled(kFrame, c));
  return all;
}

TEST(PlayoutInputTest, PictureBuffersAreReadIntoAgain) {
  Shared shared;
  StoreWatch watch;
  watch.shared = &shared;
  feedWatched(pictures("01234"), watch);
  ASSERT_EQ(watch.storedAt.size(), 5u);
  // Two pictures take turns once the first is replaced: nobody else holds them.
  EXPECT_NE(watch.storedAt[1], watch.storedAt[0]);
  for (size_t i = 2; i < 5; ++i) EXPECT_EQ(watch.storedAt[i], watch.storedAt[i - 2]) << i;
  EXPECT_EQ(bytesOf(shared.frame), std::vector<uint8_t>(kFrame, '4'));
}

// A frame may still show a replaced picture, or a fill copy it: it is never read into
// meanwhile.
TEST(PlayoutInputTest, PictureStillShownIsLeftAlone) {
  Shared shared;
  StoreWatch watch;
  watch.shared = &shared;
  watch.holdFirst = true;
  feedWatched(pictures("01234"), watch);
  ASSERT_EQ(watch.storedAt.size(), 5u);
  for (size_t i = 1; i < 5; ++i) EXPECT_NE(watch.storedAt[i], watch.storedAt[0]) << i;
  EXPECT_EQ(bytesOf(watch.held), std::vector<uint8_t>(kFrame, '0'));
  EXPECT_EQ(bytesOf(shared.frame), std::vector<uint8_t>(kFrame, '4'));
  letGo(watch.held, shared.mu);
}

TEST(PlayoutInputTest, SoundIsQueuedAsIfAppendedWhole) {
  // 3.5 s of stereo in one packet, an odd byte at the end, then a short packet.
  std::string big;
  for (int i = 0; i < 2 * 168000; ++i) {
    big.push_back(static_cast<char>(i & 0xFF));
    big.push_back(static_cast<char>((i >> 8) & 0xFF));
  }
  big.push_back('\x7F');
  const std::string small = "\x01\x02\x03";

  SoundQueue expected;
  expected.setCeiling(96000);
  expected.append(reinterpret_cast<const uint8_t*>(big.data()), big.size());
  expected.append(reinterpret_cast<const uint8_t*>(small.data()), small.size());

  Shared shared;
  feed(packet(wire::kPlayAudio, big) + packet(wire::kPlayAudio, small), limitsFor(tinyMode(), 2, true), shared);
  EXPECT_EQ(shared.samples.samples(), expected.samples());
  EXPECT_EQ(shared.samples.size(), 48000u + 1);
}

TEST(PlayoutInputTest, EmptySoundPacketsChangeNothing) {
  // An empty PlayAudio payload has no buffer behind it; found by fuzzing the loop.
  Shared shared;
  feed(packet(wire::kPlayAudio, "") + packet(wire::kPlayAudio, "\x01\x02") + packet(wire::kPlayAudio, "") +
           packet(wire::kPlayAudio, "\x03"),
       limitsFor(tinyMode(), 2, true), shared);
  EXPECT_EQ(shared.samples.samples(), std::vector<int16_t>{0x0201});
}

TEST(PlayoutInputTest, StopsAtTheFirstBrokenPacket) {
  const std::string picture = packet(wire::kPlayVideo, filled(kFrame, 'z'));
  const std::string next = packet(wire::kPlayVideo, filled(kFrame, 'q'));
  const std::string endings[] = {
      packet(wire::kPlayVideo, filled(kFrame, 'q'), 0x424D5247) + next,  // wrong magic, then more
      next.substr(0, 10),                                           // input ends in a header
      next.substr(0, 16 + kFrame - 1),                              // ... or in a payload
  };
  for (const std::string& ending : endings) {
    Shared shared;
    feed(picture + ending, limitsFor(tinyMode(), 2, true), shared);
    ASSERT_TRUE(shared.frame);
    EXPECT_EQ(bytesOf(shared.frame), std::vector<uint8_t>(kFrame, 'z'));
  }
}

}  // namespace

}  // namespace cardbridge
