// The sound resampler: bit-exact passthrough at ratio 1, the quality of a resampled tone
// against the tone made at the output's instants, no step across ratio changes, the exact
// input counts and the same output however the calls are cut, channels kept apart, and
// rounding and saturation.
#include "cardbridge/playout/sound_resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

namespace cardbridge {

namespace {

using Samples = std::vector<int16_t>;
constexpr double kRate = 48000;
constexpr double kDelay = SoundResampler::kGroupDelay;
const double kMinusOneDb = 32767 * std::pow(10.0, -1.0 / 20);  // the tone's amplitude

double toneAt(double frequency, double amplitude, double instant) {
  return amplitude * std::sin(2 * std::numbers::pi * frequency * instant / kRate);
}

int16_t quantised(double v) {
  return static_cast<int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
}

Samples tone(double frequency, double amplitude, size_t frames) {
  Samples s(frames);
  for (size_t i = 0; i < frames; ++i) s[i] = quantised(toneAt(frequency, amplitude, i));
  return s;
}

// Runs `in` (whole frames of r.channels()) through `r` in one call with room for all.
Samples resampleAll(SoundResampler& r, const Samples& in) {
  const size_t frames = in.size() / r.channels();
  Samples out((frames * 2 + 16) * r.channels());
  size_t consumed = 0;
  out.resize(r.process(in.data(), frames, out.data(), frames * 2 + 16, &consumed) * r.channels());
  EXPECT_LE(consumed, frames);
  return out;
}

// Signal to noise and distortion of `out` against `ideal`, frames [from, to), in dB.
double sinadDb(const Samples& out, const Samples& ideal, size_t from, size_t to) {
  double signal = 0, noise = 0;
  for (size_t k = from; k < to; ++k) {
    const double e = out[k] - ideal[k];
    signal += static_cast<double>(ideal[k]) * ideal[k];
    noise += e * e;
  }
  return 10 * std::log10(signal / std::max(noise, 1e-30));
}

// The largest step between neighbouring samples of the mono stream `s`, in [from, to).
int maxStep(const Samples& s, size_t from, size_t to) {
  int worst = 0;
  for (size_t k = from + 1; k < to; ++k) worst = std::max(worst, std::abs(s[k] - s[k - 1]));
  return worst;
}

TEST(SoundResamplerTest, PassesTheInputThroughBitExactAtRatioOne) {
  constexpr uint32_t kChannels = 3;
  constexpr size_t kFrames = 20000;
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> any(-32768, 32767);
  Samples in(kFrames * kChannels);
  for (auto& s : in) s = static_cast<int16_t>(any(rng));
  for (size_t i = 0; i < in.size(); i += 97) in[i] = (i / 97) % 2 ? 32767 : -32768;

  // Fresh, and again after a run at another ratio and a reset: the same state.
  SoundResampler r(kChannels);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "fresh" : "after reset");
    EXPECT_TRUE(r.exact());
    EXPECT_EQ(r.ratio(), 1.0);
    Samples out;
    size_t at = 0;
    std::uniform_int_distribution<size_t> chunk(1, 700);
    while (at < kFrames) {
      // Odd chunks, each exactly what inputFramesFor says.
      const size_t want = std::min(chunk(rng), kFrames - at);
      ASSERT_EQ(r.inputFramesFor(want), want);
      EXPECT_EQ(r.delayFrames(), kDelay);
      Samples piece(want * kChannels);
      size_t consumed = 0;
      ASSERT_EQ(r.process(in.data() + at * kChannels, want, piece.data(), want, &consumed), want);
      ASSERT_EQ(consumed, want);
      ASSERT_TRUE(r.exact());
      out.insert(out.end(), piece.begin(), piece.end());
      at += want;
    }
    Samples expected(kDelay * kChannels, 0);
    expected.insert(expected.end(), in.begin(), in.end() - kDelay * kChannels);
    ASSERT_EQ(out, expected) << "the input delayed by kGroupDelay frames, bit for bit";

    r.setRatio(1.0007);
    resampleAll(r, in);
    EXPECT_FALSE(r.exact());
    r.reset();
  }
}

// A 1 kHz tone at -1 dBFS against the same tone made at the output's instants k / ratio
// (less the delay) and quantised, over four seconds after the filter has filled. Both sides
// are rounded to int16 and so is the input, which alone limits it to about 92 dB.
TEST(SoundResamplerTest, ToneKeepsNinetyDbSinadAtEveryRatio) {
  const Samples in = tone(1000, kMinusOneDb, 5 * 48000);
  for (double ratio : {1.0001, 0.999, 1.001, 1.003, 0.997}) {
    SCOPED_TRACE(ratio);
    SoundResampler r(1);
    r.setRatio(ratio);
    const Samples out = resampleAll(r, in);
    ASSERT_GE(out.size(), 4.5 * 48000);
    Samples ideal(out.size());
    for (size_t k = 0; k < out.size(); ++k) {
      ideal[k] = quantised(toneAt(1000, kMinusOneDb, k / ratio - kDelay));
    }
    const size_t from = 24000, to = from + 4 * 48000;
    const double sinad = sinadDb(out, ideal, from, to);
    std::printf("ratio %.4f: SINAD %.2f dB\n", ratio, sinad);
    EXPECT_GE(sinad, 90.0);
    EXPECT_LE(maxStep(out, from, to), maxStep(ideal, from, to) + 3);
  }
}

// Ratio changes as a card callback would make them, between blocks of 480 frames, the
// input handed in as inputFramesFor says. The test keeps each output frame's instant itself
// (each one 1 / ratio after the one before, by the ratio set when it is made), checks
// delayFrames against it, and checks the output against the tone at those instants: within
// a few LSB at every step, changes included, and at 90 dB overall.
TEST(SoundResamplerTest, RatioChangesMakeNoStep) {
  const Samples in = tone(1000, kMinusOneDb, 5 * 48000);
  struct Stretch {
    double ratio;
    size_t blocks;
  };
  const Stretch stretches[] = {{1.0, 100},
                               {1.0003, 100},
                               {0.9997, 100},
                               {1.0, 50},
                               {SoundResampler::kMaxRatio, 20},
                               {SoundResampler::kMinRatio, 20}};
  constexpr size_t kBlock = 480;
  SoundResampler r(1);
  Samples out, ideal;
  // The instant of the frame before the stretch's first, in input frames (for the first
  // stretch, where that frame would be: the first frame comes at -kDelay).
  double before = -kDelay - 1 / stretches[0].ratio;
  size_t taken = 0;
  for (const Stretch& stretch : stretches) {
    r.setRatio(stretch.ratio);
    size_t n = 0;  // output frames into the stretch
    auto instant = [&] { return before + (n + 1) / stretch.ratio; };
    for (size_t b = 0; b < stretch.blocks; ++b) {
      ASSERT_NEAR(r.delayFrames(), taken - instant(), 1e-8) << "at output frame " << out.size();
      const size_t need = r.inputFramesFor(kBlock);
      ASSERT_LE(taken + need, in.size());
      Samples block(kBlock);
      size_t consumed = 0;
      ASSERT_EQ(r.process(in.data() + taken, need, block.data(), kBlock, &consumed), kBlock);
      ASSERT_EQ(consumed, need);
      taken += need;
      for (size_t k = 0; k < kBlock; ++k, ++n) {
        ideal.push_back(quantised(toneAt(1000, kMinusOneDb, instant())));
      }
      out.insert(out.end(), block.begin(), block.end());
      // Back at ratio 1 the phase is no longer 0: not exact.
      EXPECT_EQ(r.exact(), &stretch == &stretches[0]);
    }
    before = instant() - 1 / stretch.ratio;
  }
  const size_t from = 2 * kDelay;  // the filter filled
  int worst = 0;
  for (size_t k = from + 1; k < out.size(); ++k) {
    worst = std::max(worst, std::abs((out[k] - out[k - 1]) - (ideal[k] - ideal[k - 1])));
  }
  EXPECT_LE(worst, 3) << "a step beyond the tone's own";
  EXPECT_LE(maxStep(out, from, out.size()), maxStep(ideal, from, out.size()) + 3);
  EXPECT_GE(sinadDb(out, ideal, from, out.size()), 90.0);
}

// Runs `in` through `r` with the ratio set from `schedule` (first output frame, ratio) and
// input and output handed over in chunks of the sizes `inChunk` and `outChunk` give, as a
// caller would: frames not taken are handed in again. Chunks never cross a ratio change.
template <class InChunk, class OutChunk>
Samples resampleInChunks(SoundResampler& r, const Samples& in,
                         const std::vector<std::pair<size_t, double>>& schedule, InChunk inChunk,
                         OutChunk outChunk) {
  const uint32_t ch = r.channels();
  const size_t frames = in.size() / ch;
  Samples out;
  size_t taken = 0, produced = 0, next = 0;
  while (true) {
    if (next < schedule.size() && schedule[next].first == produced) {
      r.setRatio(schedule[next++].second);
    }
    size_t room = outChunk(r);
    if (next < schedule.size()) room = std::min(room, schedule[next].first - produced);
    const size_t offered = std::min(inChunk(r, room), frames - taken);
    Samples piece(room * ch);
    size_t consumed = 0;
    const size_t written =
        r.process(in.data() + taken * ch, offered, piece.data(), room, &consumed);
    out.insert(out.end(), piece.begin(), piece.begin() + written * ch);
    taken += consumed;
    produced += written;
    if (written == 0 && taken == frames) break;
  }
  return out;
}

TEST(SoundResamplerTest, InputFramesForIsExactAndChunksGiveTheSameOutput) {
  constexpr uint32_t kChannels = 2;
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> any(-20000, 20000);
  Samples in(60000 * kChannels);
  for (auto& s : in) s = static_cast<int16_t>(any(rng));

  const std::vector<std::vector<std::pair<size_t, double>>> schedules = {
      {{0, 1.0}},
      {{0, 1.0001}},
      {{0, 0.999}},
      {{0, 1.003}},
      {{0, SoundResampler::kMinRatio}},
      {{0, SoundResampler::kMaxRatio}},
      {{0, 1.0},
       {7001, 0.9997},
       {20000, 1.0003},
       {33333, SoundResampler::kMinRatio},
       {40000, SoundResampler::kMaxRatio},
       {50000, 1.0}},
  };
  for (const auto& schedule : schedules) {
    SCOPED_TRACE(schedule.size() == 1 ? schedule[0].second : -1.0);
    // One call per stretch of the schedule.
    SoundResampler whole(kChannels);
    const Samples reference = resampleInChunks(
        whole, in, schedule, [](const SoundResampler&, size_t) { return size_t{1} << 20; },
        [](const SoundResampler&) { return size_t{1} << 20; });
    ASSERT_GT(reference.size(), 55000u * kChannels);

    // Exactly what inputFramesFor says for odd output chunks: each call writes all of them
    // and takes all it was given; one frame less writes fewer.
    SoundResampler exact(kChannels);
    std::uniform_int_distribution<size_t> outSizes(1, 999);
    bool allExact = true;
    const Samples counted = resampleInChunks(
        exact, in, schedule,
        [&](const SoundResampler& r, size_t room) {
          const size_t need = r.inputFramesFor(room);
          if (need > 0) {
            SoundResampler copy = r;
            Samples scratch(room * kChannels);
            size_t consumed = 0;
            const size_t written =
                copy.process(in.data(), need - 1, scratch.data(), room, &consumed);
            allExact = allExact && written < room && consumed == need - 1;
          }
          return need;
        },
        [&](const SoundResampler&) { return outSizes(rng); });
    EXPECT_TRUE(allExact) << "one frame less than inputFramesFor still wrote every frame";
    EXPECT_EQ(counted, reference);

    // Input and output in random small chunks, neither fitting the other.
    SoundResampler odd(kChannels);
    std::uniform_int_distribution<size_t> small(1, 37);
    const Samples chopped = resampleInChunks(
        odd, in, schedule, [&](const SoundResampler&, size_t) { return small(rng); },
        [&](const SoundResampler&) { return small(rng); });
    EXPECT_EQ(chopped, reference);
  }
}

// A ratio set after a call took input for the next frame but could not yet produce it (the
// frame needed two input frames, one was there): the frame is still placed by the new ratio,
// as if the input had come whole.
TEST(SoundResamplerTest, RatioSetAfterInputWasTakenStillPlacesTheNextFrame) {
  const Samples in = tone(3000, kMinusOneDb, 4000);
  SoundResampler whole(1), split(1);
  whole.setRatio(SoundResampler::kMinRatio);
  split.setRatio(SoundResampler::kMinRatio);
  size_t at = 0;
  Samples a(1), b(1);
  size_t consumed = 0;
  while (whole.inputFramesFor(1) < 2) {
    const size_t need = whole.inputFramesFor(1);
    ASSERT_EQ(whole.process(in.data() + at, need, a.data(), 1, &consumed), 1u);
    ASSERT_EQ(split.process(in.data() + at, need, b.data(), 1, &consumed), 1u);
    at += need;
  }
  ASSERT_EQ(split.process(in.data() + at, 1, b.data(), 1, &consumed), 0u);
  ASSERT_EQ(consumed, 1u);
  EXPECT_NEAR(split.delayFrames(), whole.delayFrames() + 1, 1e-12);

  whole.setRatio(SoundResampler::kMaxRatio);
  split.setRatio(SoundResampler::kMaxRatio);
  EXPECT_NEAR(split.delayFrames(), whole.delayFrames() + 1, 1e-12);
  Samples restWhole(in.begin() + at, in.end()), restSplit(in.begin() + at + 1, in.end());
  EXPECT_EQ(resampleAll(split, restSplit), resampleAll(whole, restWhole));
}

// Each channel of a 2- and an 8-channel stream comes out exactly as it does through a
// resampler of its own, across ratio changes.
TEST(SoundResamplerTest, ChannelsAreKeptApart) {
  for (uint32_t channels : {2u, 8u, SoundResampler::kMaxChannels}) {
    SCOPED_TRACE(channels);
    constexpr size_t kFrames = 12000;
    std::vector<Samples> alone(channels);
    Samples interleaved(kFrames * channels);
    std::mt19937 rng(channels);
    for (uint32_t c = 0; c < channels; ++c) {
      // Tones of their own, the odd channels with noise on top.
      alone[c] = tone(200.0 + 731.0 * c, 3000.0 + 400.0 * c, kFrames);
      std::uniform_int_distribution<int> noise(-500, 500);
      for (size_t i = 0; i < kFrames; ++i) {
        if (c % 2) alone[c][i] = static_cast<int16_t>(alone[c][i] + noise(rng));
        interleaved[i * channels + c] = alone[c][i];
      }
    }
    const std::vector<std::pair<size_t, double>> schedule = {
        {0, 1.0}, {3000, 1.002}, {7000, 0.9985}};
    auto all = [](const SoundResampler&, size_t) { return size_t{1} << 20; };
    auto blocks = [](const SoundResampler&) { return size_t{480}; };
    SoundResampler together(channels);
    const Samples mixed = resampleInChunks(together, interleaved, schedule, all, blocks);
    for (uint32_t c = 0; c < channels; ++c) {
      SoundResampler own(1);
      const Samples single = resampleInChunks(own, alone[c], schedule, all, blocks);
      ASSERT_EQ(mixed.size(), single.size() * channels);
      size_t differ = 0;
      for (size_t i = 0; i < single.size(); ++i) differ += mixed[i * channels + c] != single[i];
      EXPECT_EQ(differ, 0u) << "channel " << c;
    }
  }
}

TEST(SoundResamplerTest, RoundsToNearestAndSaturates) {
  // A constant comes out as itself at any phase once the filter has filled: each row passes
  // it unchanged up to float rounding, and rounding to nearest (not down) lands on it, also
  // at the ends of the range.
  for (int16_t level : {int16_t{12345}, int16_t{-12345}, int16_t{1}, int16_t{-1}, int16_t{32767},
                        int16_t{-32768}}) {
    SCOPED_TRACE(level);
    SoundResampler r(1);
    r.setRatio(1.0013);
    const Samples out = resampleAll(r, Samples(6000, level));
    size_t off = 0;
    for (size_t k = 2 * kDelay + 1; k < out.size(); ++k) off += out[k] != level;
    EXPECT_EQ(off, 0u);
  }

  // A full-scale square wave rings past the range at each edge: it must stick at the ends,
  // never wrap to the other sign.
  Samples square(48000);
  for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 480) % 2 ? -32768 : 32767;
  SoundResampler r(1);
  r.setRatio(1.001);
  const Samples out = resampleAll(r, square);
  size_t wrapped = 0, atTop = 0, atBottom = 0;
  for (size_t k = 2 * kDelay; k < out.size(); ++k) {
    const double instant = k / 1.001 - kDelay;
    const double fromEdge = std::abs(instant / 480 - std::round(instant / 480)) * 480;
    const bool high = static_cast<size_t>(std::floor(instant / 480)) % 2 == 0;
    if (fromEdge >= 2) wrapped += high ? out[k] <= 0 : out[k] >= 0;
    atTop += out[k] == 32767;
    atBottom += out[k] == -32768;
  }
  EXPECT_EQ(wrapped, 0u);
  EXPECT_GT(atTop, 0u);
  EXPECT_GT(atBottom, 0u);
}

}  // namespace

}  // namespace cardbridge
