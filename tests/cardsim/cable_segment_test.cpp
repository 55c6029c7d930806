// The cable's memory on its own, driven step by step from one thread: which picture the
// input takes with the sound it hears, and which pictures it never takes again.
#include "cardsim/cable_segment.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace cardsim_test {
namespace {

using cardsim::CableFormat;
using cardsim::CableSegment;

constexpr int kWidth = 16, kHeight = 8;
constexpr uint32_t kFrameSound = 960;  // sample frames per picture at 50 pictures a second
const CableFormat kFormat{0x6c703530u, kWidth, kHeight, 1000, 50000};
constexpr int64_t kPeriodNs = 20'000'000;

class CableSegmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = "segment-test-" + std::to_string(::getpid()) + "-" + std::to_string(++serial_);
    std::string error;
    cable_ = CableSegment::open(name_, &error);
    ASSERT_TRUE(cable_) << error;
  }
  void TearDown() override {
    cable_.reset();
    std::remove(cardsim::cableSegmentPath(name_).c_str());
  }

  // Picture `n` is a flat grey that names it; its sound frames all carry `n`.
  void show(int n, int64_t nowNs) {
    const std::vector<uint8_t> bgra(static_cast<size_t>(kWidth) * kHeight * 4,
                                    static_cast<uint8_t>(10 * n));
    cable_->showFrame(bgra.data(), kWidth * 4, kFormat, nowNs);
  }
  void play(int n, int64_t nowNs) {
    const std::vector<int16_t> sound(kFrameSound * 2, static_cast<int16_t>(n));
    cable_->playSound(sound.data(), kFrameSound, 2, nowNs);
  }
  // The grey of the picture the input takes: the Y of its first pixel, as the picture's
  // number; none when it takes none.
  std::optional<int> taken(std::optional<uint64_t> heardAt) {
    std::vector<uint8_t> yuv(static_cast<size_t>(kWidth) * 2 * kHeight, 0);
    if (!cable_->copyPicture(kFormat, yuv.data(), static_cast<size_t>(kWidth) * 2, heardAt)) {
      return std::nullopt;
    }
    // Limited range: Y is about 16 + grey * 219 / 255; greys are 10 apart.
    for (int n = 0; n < 26; ++n) {
      if (std::abs(yuv[1] - (16 + 10 * n * 219 / 255)) <= 1) return n;
    }
    ADD_FAILURE() << "a picture no test showed: Y " << int(yuv[1]);
    return std::nullopt;
  }

  static inline int serial_ = 0;
  std::string name_;
  std::shared_ptr<CableSegment> cable_;
};

TEST_F(CableSegmentTest, EachFrameBringsThePictureThatShowedWhenItsSoundBegan) {
  // The output shows picture n and plays its frame of sound, twelve times.
  int64_t now = 1'000'000'000;
  for (int n = 0; n < 12; ++n, now += kPeriodNs) {
    show(n, now);
    play(n, now);
  }
  CableFormat format;
  ASSERT_TRUE(cable_->signal(now, &format));
  EXPECT_EQ(format.width, kWidth);
  EXPECT_EQ(format.height, kHeight);

  // The input is well behind: each frame of sound it hears comes with its own picture,
  // not with the newest.
  CableSegment::SoundReader reader;
  std::vector<int16_t> heard(kFrameSound * 2);
  for (int n = 0; n < 6; ++n) {
    cable_->takeSound(heard.data(), kFrameSound, &reader, now);
    ASSERT_TRUE(reader.heardAt);
    EXPECT_EQ(*reader.heardAt, uint64_t{kFrameSound} * n);
    EXPECT_EQ(heard.front(), n);
    EXPECT_EQ(heard.back(), n);
    EXPECT_EQ(taken(reader.heardAt), n);
  }
  // Without a sound position the newest picture comes.
  EXPECT_EQ(taken(std::nullopt), 11);
}

TEST_F(CableSegmentTest, WhileTheCushionBuildsFramesShowWhereHearingWillStart) {
  // A fresh input behind a playing output: nothing ahead of it yet, so it primes.
  int64_t now = 1'000'000'000;
  CableSegment::SoundReader reader;
  std::vector<int16_t> heard(kFrameSound * 2);
  show(0, now);
  cable_->takeSound(heard.data(), kFrameSound, &reader, now);
  EXPECT_FALSE(reader.heardAt) << "no sound has flowed yet";
  EXPECT_EQ(taken(std::nullopt), 0);

  for (int n = 1; n < 8; ++n) {
    play(n - 1, now);
    now += kPeriodNs;
    show(n, now);
    cable_->takeSound(heard.data(), kFrameSound, &reader, now);
    // A cushion is five frames of sound. Until it is there the input hears silence and
    // takes the picture a cushion behind the output (the oldest while there is none that
    // old); then it hears from the start, and the pictures go on from where they were.
    ASSERT_TRUE(reader.heardAt) << n;
    EXPECT_EQ(heard.front(), n < 6 ? 0 : n - 5) << n;
    EXPECT_EQ(taken(reader.heardAt), n < 6 ? 0 : n - 5) << n;
  }
}

TEST_F(CableSegmentTest, PicturesFromBeforeAStopAreNotTakenAgain) {
  int64_t now = 1'000'000'000;
  for (int n = 0; n < 4; ++n, now += kPeriodNs) {
    show(n, now);
    play(n, now);
  }
  cable_->stopped();
  CableFormat format;
  EXPECT_FALSE(cable_->signal(now, &format));

  // Playing again: the sound the input asks for is older than this run's pictures, and
  // the old run's pictures that went with it are gone from the input's view.
  show(20, now);
  EXPECT_EQ(taken(uint64_t{0}), 20);
  EXPECT_EQ(taken(std::nullopt), 20);

  // A silence long enough to lose the signal also starts a new run.
  now += 2'000'000'000;
  show(21, now);
  EXPECT_EQ(taken(uint64_t{0}), 21);
}

TEST_F(CableSegmentTest, ARingOfPicturesOnlyReachesSoFarBack) {
  // More pictures than the cable keeps: sound older than every kept picture comes with
  // the oldest one kept.
  int64_t now = 1'000'000'000;
  for (int n = 0; n < 25; ++n, now += kPeriodNs) {
    show(n, now);
    play(n, now);
  }
  const std::optional<int> oldest = taken(uint64_t{0});
  ASSERT_TRUE(oldest);
  EXPECT_GT(*oldest, 0);
  EXPECT_LT(*oldest, 24);
  EXPECT_EQ(taken(uint64_t{kFrameSound} * 24), 24);
  EXPECT_EQ(taken(uint64_t{kFrameSound} * 20), 20);
}

TEST_F(CableSegmentTest, OnTheSourcesClockALongRunLosesAndRepeatsNothing) {
  // Ten minutes of 29.97 pictures and 10 ms blocks of sound, whose periods never line up,
  // from a source 1000 ppm fast: everything is stamped on its clock, the host's time is
  // what it is then. The input takes its frames at the source's rate (as it does once it
  // locks to it), 1601 or 1602 sample frames each.
  const int64_t ns = 1'000'000'000, fd = 1001, ts = 30000;
  const auto slotNs = [&](int64_t n) { return n * fd * ns / ts; };
  const auto hostAt = [](int64_t cardNs) { return cardNs * 1000 / 1001; };
  const CableFormat format{0x48703239u, kWidth, kHeight, fd, ts};
  const int64_t base = 3'000'000'000;  // the start of playback on the source's clock
  const int64_t phase = 12'345'678;    // where the input's frames fall between its pictures
  uint64_t playedFrames = 0;           // every sample frame carries its own number
  int64_t nextSlot = 0, nextBlock = 1;
  CableSegment::SoundReader reader;
  std::vector<int16_t> heard(1602 * 2);
  int64_t expectedSample = -1, remainder = 0, paired = 0;
  for (int64_t k = 0; k < 20000; ++k) {
    const int64_t at = base + phase + slotNs(k);
    // The output shows and plays everything due by then, in card-time order.
    while (std::min(base + slotNs(nextSlot), base + nextBlock * 10'000'000) <= at) {
      const int64_t slotAt = base + slotNs(nextSlot), blockAt = base + nextBlock * 10'000'000;
      if (slotAt <= blockAt) {
        const std::vector<uint8_t> bgra(static_cast<size_t>(kWidth) * kHeight * 4,
                                        static_cast<uint8_t>(10 * (nextSlot % 26)));
        cable_->showFrame(bgra.data(), kWidth * 4, format, hostAt(slotAt), slotAt);
        ++nextSlot;
      } else {
        std::vector<int16_t> block(480 * 2);
        for (size_t f = 0; f < 480; ++f) {
          block[f * 2] = static_cast<int16_t>(playedFrames & 0x7FFF);
          block[f * 2 + 1] = static_cast<int16_t>((playedFrames >> 15) & 0x7FFF);
          ++playedFrames;
        }
        cable_->playSound(block.data(), 480, 2, hostAt(blockAt), blockAt);
        ++nextBlock;
      }
    }
    remainder += 48000 * fd;
    const auto frames = static_cast<uint32_t>(remainder / ts);
    remainder %= ts;
    cable_->takeSound(heard.data(), frames, &reader, hostAt(at));
    if (heard[0] == 0 && heard[1] == 0 && expectedSample < 0) continue;  // the cushion builds
    for (uint32_t f = 0; f < frames; ++f) {
      const int64_t sample = heard[f * 2] | static_cast<int64_t>(heard[f * 2 + 1]) << 15;
      if (expectedSample >= 0) {
        ASSERT_EQ(sample, expectedSample) << "frame " << k << " sample " << f;
      }
      expectedSample = sample + 1;
    }
    // Sample s began 10 ms + s / 48 kHz after the start, in slot n when n's start is the
    // last one at or before then.
    ASSERT_TRUE(reader.heardAt);
    const int64_t began = base + 10'000'000 + static_cast<int64_t>(*reader.heardAt) * ns / 48000;
    int64_t slot = 0;
    while (base + slotNs(slot + 1) <= began) ++slot;
    ASSERT_EQ(taken(reader.heardAt), slot % 26) << "frame " << k;
    ++paired;
  }
  EXPECT_GE(paired, 19990);
}

}  // namespace
}  // namespace cardsim_test
