// soakfeed with --flash-every: the real program's stream, read back as the bridge reads
// it (pictures of the right length, whole samples, everything else ignored), carries each
// flash's fade in place of the prepared pictures and its click from the flash picture's
// first sample, however the random packet lengths cut the sound.
#include <gtest/gtest.h>

#include <cstring>

#include "lipsync/click_detector.h"
#include "lipsync/marker.h"
#include "tests/support/child_process.h"
#include "wire/packet_format.h"

namespace lipsync {

namespace {

TEST(SoakfeedFlashTest, ClicksStartOnTheFlashPicturesWhateverThePacketLengths) {
  constexpr uint32_t kWidth = 64, kHeight = 36, kEvery = 10;
  testsupport::ChildOptions options;
  options.args = {"--size", "64x36", "--rate", "50", "--seconds", "3", "--seed", "7",
                  "--flash-every", std::to_string(kEvery)};
  const testsupport::ChildResult run = testsupport::runChild(SOAKFEED_BIN, options);
  ASSERT_EQ(run.exitCode, 0) << run.err;

  std::vector<int> steps;      // per picture: the flash step shown, or -1
  std::vector<int64_t> starts; // per picture: its first sample frame
  std::string pcm;             // whole samples, in order
  size_t at = 0;
  while (at + wire::kInHeaderBytes <= run.out.size()) {
    uint32_t w[4];
    std::memcpy(w, run.out.data() + at, sizeof w);
    ASSERT_EQ(w[0], wire::kPacketMagic);
    const std::string payload = run.out.substr(at + wire::kInHeaderBytes, w[2]);
    at += wire::kInHeaderBytes + w[2];
    if (w[1] == wire::kPlayVideo && payload.size() == size_t{kWidth} * kHeight * 4) {
      // A flash picture is one grey: every colour byte its level, every alpha 255.
      int step = -1;
      for (int s = 0; s < kFlashSteps; ++s) {
        if (static_cast<uint8_t>(payload[0]) == flashLevel(s)) step = s;
      }
      for (size_t i = 0; step >= 0 && i < payload.size(); ++i) {
        ASSERT_EQ(static_cast<uint8_t>(payload[i]), i % 4 == 3 ? 255 : flashLevel(step)) << i;
      }
      steps.push_back(step);
      starts.push_back(static_cast<int64_t>(steps.size() - 1) * 960);
    } else if (w[1] == wire::kPlayAudio) {
      pcm.append(payload, 0, payload.size() & ~size_t{1});  // an odd last byte is no sample
    }
  }
  ASSERT_EQ(at, run.out.size());
  ASSERT_GE(steps.size(), 100u) << run.err;

  std::vector<int64_t> flashStarts;
  for (size_t n = 0; n < steps.size(); ++n) {
    const auto expected = flashStepOf(n, kEvery);
    EXPECT_EQ(steps[n], expected ? *expected : -1) << n;
    // The sound of the last picture may not all have gone out.
    if (steps[n] == 0 && n + 1 < steps.size()) flashStarts.push_back(starts[n]);
  }
  ClickDetector clicks;
  std::vector<int64_t> found;
  clicks.feed(reinterpret_cast<const uint8_t*>(pcm.data()), pcm.size() / 4, 0, &found);
  EXPECT_EQ(found, flashStarts);
  EXPECT_NE(run.err.find(", flashes " + std::to_string((steps.size() - 1) / kEvery)), std::string::npos)
      << run.err;
}

}  // namespace

}  // namespace lipsync
