// The sound resampler against libsoxr at its very high quality: the same stereo sound at a
// fixed ratio through both agrees to within int16's own rounding. In a binary of its own so
// that libsoxr, a Linux test dependency only, links into nothing else.
#include <gtest/gtest.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

#include "cardbridge/playout/sound_resampler.h"

namespace cardbridge {

namespace {

constexpr double kRate = 48000;
constexpr uint32_t kChannels = 2;
constexpr size_t kFrames = 4 * 48000;
// Sound that both filters pass unchanged: both are flat there to far below int16's rounding
// (libsoxr's pass band ends higher, close to the Nyquist frequency, and the two roll off
// differently above).
constexpr double kHighestTone = 18000;
// How far apart the two may be, rms, in dB of full scale: our own rounding to int16 alone
// is about -101 dB.
constexpr double kWithinDbfs = -95;

// Per channel forty tones of random frequency and phase, together peaking at -1 dBFS.
std::vector<int16_t> manyTones() {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> frequency(40, kHighestTone),
      phase(0, 2 * std::numbers::pi);
  std::vector<double> mixed(kFrames * kChannels);
  for (uint32_t c = 0; c < kChannels; ++c) {
    for (int t = 0; t < 40; ++t) {
      const double step = 2 * std::numbers::pi * frequency(rng) / kRate, start = phase(rng);
      for (size_t i = 0; i < kFrames; ++i) mixed[i * kChannels + c] += std::sin(start + step * i);
    }
  }
  double peak = 0;
  for (double v : mixed) peak = std::max(peak, std::abs(v));
  std::vector<int16_t> out(mixed.size());
  const double scale = 32767 * std::pow(10.0, -1.0 / 20) / peak;
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<int16_t>(std::lround(mixed[i] * scale));
  return out;
}

TEST(SoundResamplerSoxrTest, AgreesWithLibsoxrAtFixedRatios) {
  const std::vector<int16_t> in = manyTones();
  for (double ratio : {1.0001, 0.999, 1.003, 0.997}) {
    SCOPED_TRACE(ratio);
    SoundResampler ours(kChannels);
    ours.setRatio(ratio);
    std::vector<int16_t> mine(2 * kFrames * kChannels);
    size_t consumed = 0;
    const size_t mineFrames = ours.process(in.data(), kFrames, mine.data(), 2 * kFrames, &consumed);

    // libsoxr's output starts at its input's first frame, ours kGroupDelay frames before it:
    // libsoxr is given that much silence first, so frame k of both is the sound at input
    // instant k / ratio - kGroupDelay.
    std::vector<int16_t> delayed(SoundResampler::kGroupDelay * kChannels, 0);
    delayed.insert(delayed.end(), in.begin(), in.end());
    std::vector<double> theirs(2 * kFrames * kChannels);
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_FLOAT64_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    size_t used = 0, theirFrames = 0;
    const soxr_error_t error =
        soxr_oneshot(kRate, kRate * ratio, kChannels, delayed.data(), delayed.size() / kChannels,
                     &used, theirs.data(), 2 * kFrames, &theirFrames, &io, &quality, nullptr);
    ASSERT_EQ(error, nullptr) << error;

    // Away from both ends, where each filter meets the sound starting or stopping.
    const size_t from = 4800, to = std::min(mineFrames, theirFrames) - 4800;
    ASSERT_GT(to, from + 3 * 48000);
    for (uint32_t c = 0; c < kChannels; ++c) {
      double squares = 0, worst = 0;
      for (size_t k = from; k < to; ++k) {
        // libsoxr's floating-point samples have full scale at 1.
        const double d = mine[k * kChannels + c] - 32768 * theirs[k * kChannels + c];
        squares += d * d;
        worst = std::max(worst, std::abs(d));
      }
      const double rmsDbfs = 20 * std::log10(std::sqrt(squares / (to - from)) / 32768);
      std::printf("ratio %.4f channel %u: difference %.1f dBFS rms, at most %.2f LSB\n", ratio, c,
                  rmsDbfs, worst);
      EXPECT_LT(rmsDbfs, kWithinDbfs) << "channel " << c;
      EXPECT_LT(worst, 1.5) << "channel " << c << ": more than our own rounding apart";
    }
  }
}

}  // namespace

}  // namespace cardbridge
