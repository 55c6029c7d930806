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

}  // namespace
}  // namespace cardsim_test
