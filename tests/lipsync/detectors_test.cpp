// The flash and click detectors on their own: which brightness sequences start a flash
// and with which step, and where clicks start however the sound is cut.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "lipsync/click_detector.h"
#include "lipsync/flash_detector.h"
#include "lipsync/marker.h"

namespace lipsync {

namespace {

TEST(FlashDetectorTest, StartsAFlashOnlyOnAJumpToAFlashLevel) {
  struct Case {
    const char* name;
    std::vector<double> means;
    std::vector<std::optional<int>> steps;  // per picture
  };
  const std::optional<int> none;
  const Case cases[] = {
      {"white after dark", {16, 16, 255, 215, 175, 135, 16}, {none, none, 0, none, none, none, none}},
      {"first seen on its third step", {16, 16, 175, 135, 16}, {none, none, 2, none, none}},
      {"no picture before it to rise from", {255, 215, 16}, {none, none, none}},
      {"a slow rise is no flash", {16, 60, 100, 140, 180, 220, 255}, {none, none, none, none, none, none, none}},
      {"a jump to no flash level is content", {16, 16, 100, 16}, {none, none, none, none}},
      {"measured against the brightest recent picture", {16, 100, 16, 16, 150}, {none, none, none, none, none}},
      {"two flashes", {16, 255, 16, 16, 16, 16, 16, 215, 16},
       {none, 0, none, none, none, none, none, 1, none}},
      {"a brighter background", {87, 90, 84, 255, 215, 175, 135, 88},
       {none, none, none, 0, none, none, none, none}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlashDetector d;
    for (size_t i = 0; i < c.means.size(); ++i) EXPECT_EQ(d.picture(c.means[i]), c.steps[i]) << i;
  }
}

TEST(FlashDetectorTest, MeanBrightnessIgnoresAlphaAndSize) {
  const std::vector<uint8_t> rgba = {10, 20, 30, 0, 250, 250, 250, 255};
  EXPECT_DOUBLE_EQ(meanBrightness(rgba.data(), 2), 135.0);
  EXPECT_DOUBLE_EQ(meanBrightness(rgba.data(), 0), 0.0);
}

// Stereo little-endian sound from sample values (the same on both channels unless given).
std::vector<uint8_t> stereo(const std::vector<int16_t>& left, const std::vector<int16_t>& right = {}) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < left.size(); ++i) {
    for (int16_t v : {left[i], right.empty() ? left[i] : right[i]}) {
      bytes.push_back(static_cast<uint8_t>(v & 0xFF));
      bytes.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
  }
  return bytes;
}

std::vector<int64_t> clicksIn(const std::vector<uint8_t>& sound, size_t piece, int64_t start = 0) {
  ClickDetector d;
  std::vector<int64_t> found;
  const size_t frames = sound.size() / 4;
  for (size_t at = 0; at < frames; at += piece) {
    d.feed(sound.data() + 4 * at, std::min(piece, frames - at), start + static_cast<int64_t>(at), &found);
  }
  return found;
}

TEST(ClickDetectorTest, FindsEachClickAfterQuietWhereverTheSoundIsCut) {
  // A quiet tone with clicks at 1000 and 3000, a second burst only 5 ms after the first
  // (not after quiet: the same click), and a loud tone from 5000 on.
  std::vector<int16_t> left(8000);
  for (size_t i = 0; i < left.size(); ++i) left[i] = (i / 24) % 2 ? 3000 : -3000;
  for (int64_t at : {1000, 1240, 3000}) {
    std::vector<int16_t> click(kClickFrames);
    for (uint32_t f = 0; f < kClickFrames; ++f) click[f] = clickSample(f);
    std::copy(click.begin(), click.end(), left.begin() + at);
  }
  for (size_t i = 5000; i < left.size(); ++i) left[i] = (i / 24) % 2 ? 15000 : -15000;
  const std::vector<uint8_t> sound = stereo(left);
  for (size_t piece : {1, 7, 800, 8000}) {
    EXPECT_EQ(clicksIn(sound, piece, 100), (std::vector<int64_t>{1100, 3100, 5100})) << piece;
  }
}

TEST(ClickDetectorTest, EitherChannelCountsAndBothMustBeQuietBefore) {
  std::vector<int16_t> left(2000, 0), right(2000, 0);
  right[700] = -kClickAmplitude;  // loud on the right only
  left[1000] = 7000;              // not quiet, not loud: the quiet before 1100 is too short
  right[1100] = kClickAmplitude;
  EXPECT_EQ(clicksIn(stereo(left, right), 2000), (std::vector<int64_t>{700}));
}

// A click that went through a band-limited path (the bridge's resampler, a real cable)
// rises over a few samples: it starts at its first loud sample, as long as it got loud soon
// after the quiet ended; a stretch that stays between quiet and loud is no click's edge.
TEST(ClickDetectorTest, AClickThatRisesOverAFewSamplesIsFound) {
  std::vector<int16_t> left(3000, 0);
  left[1000] = 4000;
  left[1001] = 9000;
  left[1002] = 11900;
  left[1003] = kClickAmplitude;
  for (size_t i = 2000; i < 2000 + kClickRiseFrames + 2; ++i) left[i] = 9000;  // too slow
  left[2000 + kClickRiseFrames + 2] = kClickAmplitude;
  EXPECT_EQ(clicksIn(stereo(left), 3000), (std::vector<int64_t>{1003}));
}

}  // namespace

}  // namespace lipsync
