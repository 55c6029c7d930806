// The resampler's filter rows, built once, and its stepping in fixed point; what it promises
// is in the header.
#include "cardbridge/playout/sound_resampler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace cardbridge {

namespace {

constexpr size_t kTaps = SoundResampler::kTaps;
constexpr size_t kPhases = SoundResampler::kPhases;
constexpr int kPhaseBits = 9;  // log2 of kPhases
static_assert(size_t{1} << kPhaseBits == kPhases);
static_assert(kTaps % 8 == 0, "the dot product runs eight lanes");
// Of an instant's 64 bits of fraction, the top kPhaseBits pick the row and the next
// kBlendBits (as many as a float holds) the blend with the row after it.
constexpr int kBlendBits = 24;
constexpr uint64_t kBlendMask = (uint64_t{1} << kBlendBits) - 1;
constexpr float kBlendScale = 1.0f / static_cast<float>(uint64_t{1} << kBlendBits);
// Kaiser's beta: about 118 dB down in the stop band for this many taps.
constexpr double kBeta = 12.0;

// Row p holds the filter at the instants p / kPhases + (kTaps / 2 - 1 - j), j = 0..kTaps-1,
// for the kTaps history frames oldest first; row kPhases is row 0 one frame on, so every
// phase has a row after it to blend with.
using Rows = std::array<float, (kPhases + 1) * kTaps>;

double besselI0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 64 && term > 1e-21 * sum; ++k) {
    const double half = x / (2.0 * k);
    term *= half * half;
    sum += term;
  }
  return sum;
}

Rows buildRows() {
  Rows rows{};
  const double half = kTaps / 2.0;
  for (size_t p = 0; p <= kPhases; ++p) {
    float* row = &rows[p * kTaps];
    if (p % kPhases == 0) {
      // A whole frame away: the exact unit impulse, which passthrough relies on.
      row[kTaps / 2 - 1 + p / kPhases] = 1.0f;
      continue;
    }
    double values[kTaps];
    double sum = 0.0;
    for (size_t j = 0; j < kTaps; ++j) {
      const double t = static_cast<double>(p) / kPhases + (half - 1.0 - static_cast<double>(j));
      const double x = t / half;
      const double window = besselI0(kBeta * std::sqrt(std::max(0.0, 1.0 - x * x)));
      const double sinc = std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
      values[j] = sinc * window;
      sum += values[j];
    }
    // Each row on its own passes a constant unchanged, so a blend of two rows does too.
    for (size_t j = 0; j < kTaps; ++j) row[j] = static_cast<float>(values[j] / sum);
  }
  return rows;
}

// Built once, the first time a resampler is constructed (not in a real-time callback).
const float* sharedRows() {
  static const Rows built = buildRows();
  return built.data();
}

// Eight partial sums side by side, so the compiler can keep them in vector lanes.
float dot(const float* a, const float* b) {
  float acc[8] = {};
  for (size_t j = 0; j < kTaps; j += 8) {
    for (size_t k = 0; k < 8; ++k) acc[k] += a[j + k] * b[j + k];
  }
  return ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7]));
}

// The high 64 bits of a * b.
uint64_t mulHigh(uint64_t a, uint64_t b) {
  const uint64_t aLo = a & 0xFFFFFFFF, aHi = a >> 32, bLo = b & 0xFFFFFFFF, bHi = b >> 32;
  const uint64_t lo = aLo * bLo, mid1 = aHi * bLo, mid2 = aLo * bHi;
  const uint64_t carry = ((lo >> 32) + (mid1 & 0xFFFFFFFF) + (mid2 & 0xFFFFFFFF)) >> 32;
  return aHi * bHi + (mid1 >> 32) + (mid2 >> 32) + carry;
}

int16_t toSample(float v) {
  v = std::clamp(v, -32768.0f, 32767.0f);
  return static_cast<int16_t>(static_cast<int>(v + (v < 0.0f ? -0.5f : 0.5f)));
}

}  // namespace

SoundResampler::SoundResampler(uint32_t channels)
    : channels_(std::clamp<uint32_t>(channels, 1, kMaxChannels)),
      rows_(sharedRows()),
      history_(size_t{channels_} * 2 * kTaps, 0.0f) {}

void SoundResampler::setRatio(double outPerIn) {
  if (std::isnan(outPerIn)) return;
  ratio_ = std::clamp(outPerIn, kMinRatio, kMaxRatio);
  const double step = 1.0 / ratio_;
  const double whole = std::floor(step);
  // step - whole is exact and below 1; scaling by 2^64 is exact too.
  step_ = {static_cast<int64_t>(whole), static_cast<uint64_t>(std::ldexp(step - whole, 64))};
}

size_t SoundResampler::inputFramesFor(size_t outFrames) const {
  if (outFrames == 0) return 0;
  // The frames the last of them needs; each one before needs no more than it.
  const auto more = static_cast<uint64_t>(outFrames - 1);
  const Instant next = nextInstant();
  const Instant steps{static_cast<int64_t>(more) * step_.frames +
                          static_cast<int64_t>(mulHigh(more, step_.fraction)),
                      more * step_.fraction};
  const Instant last = next.plus(steps);
  return last.frames >= 1 ? static_cast<size_t>(last.frames) : 0;
}

size_t SoundResampler::process(const int16_t* in, size_t inFrames, int16_t* out, size_t outFrames,
                               size_t* consumed) {
  size_t taken = 0, written = 0;
  while (written < outFrames) {
    Instant instant = nextInstant();
    while (instant.frames >= 1 && taken < inFrames) {
      take(in + taken * channels_);
      ++taken;
      --instant.frames;
      --base_.frames;
    }
    if (instant.frames >= 1) break;  // needs input not handed in yet
    produce(instant.fraction, out + written * channels_);
    ++written;
    base_ = instant;
    stepped_ = true;
  }
  if (consumed) *consumed = taken;
  return written;
}

double SoundResampler::delayFrames() const {
  const Instant next = nextInstant();
  return static_cast<double>(kGroupDelay) + 1.0 - static_cast<double>(next.frames) -
         std::ldexp(static_cast<double>(next.fraction), -64);
}

void SoundResampler::snapToExact() {
  Instant next = nextInstant();
  if (next.fraction >= (uint64_t{1} << 63)) ++next.frames;
  next.fraction = 0;
  ratio_ = 1.0;
  step_ = {1, 0};
  base_ = stepped_ ? Instant{next.frames - 1, 0} : next;
}

bool SoundResampler::exact() const {
  return step_.frames == 1 && step_.fraction == 0 && nextInstant().fraction == 0;
}

void SoundResampler::reset() {
  ratio_ = 1.0;
  step_ = {1, 0};
  base_ = {1, 0};
  stepped_ = false;
  std::fill(history_.begin(), history_.end(), 0.0f);
  write_ = 0;
}

void SoundResampler::take(const int16_t* frame) {
  float* h = history_.data();
  for (uint32_t c = 0; c < channels_; ++c, h += 2 * kTaps) {
    const auto v = static_cast<float>(frame[c]);
    h[write_] = v;
    h[write_ + kTaps] = v;
  }
  write_ = write_ + 1 == kTaps ? 0 : write_ + 1;
}

// The frame at `phase` (of a frame) after the newest frame taken. At phase 0 the blend is
// 0 and row 0 a unit impulse: every product but one is an exact 0, so the sum is the input
// sample itself.
void SoundResampler::produce(uint64_t phase, int16_t* out) {
  const float* h = history_.data() + write_;
  const float* lower = rows_ + (phase >> (64 - kPhaseBits)) * kTaps;
  const float* upper = lower + kTaps;
  const float blend =
      static_cast<float>((phase >> (64 - kPhaseBits - kBlendBits)) & kBlendMask) * kBlendScale;
  float row[kTaps];
  for (size_t j = 0; j < kTaps; ++j) row[j] = lower[j] + blend * (upper[j] - lower[j]);
  for (uint32_t c = 0; c < channels_; ++c, h += 2 * kTaps) {
    out[c] = toSample(dot(row, h));
  }
}

}  // namespace cardbridge
