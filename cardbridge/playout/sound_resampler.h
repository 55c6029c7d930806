// A streaming resampler for interleaved 16-bit sound by a slowly varying ratio (output
// frames per input frame), so the host's 48 kHz sound can follow a card whose clock runs a
// little fast or slow against the host's.
//
// How: a polyphase windowed sinc (Kaiser window, kTaps taps, kPhases rows per input frame,
// each output frame's row blended linearly from the two nearest), cut at the input's
// Nyquist frequency so that the phase-0 row is an exact unit impulse. Each output frame's
// instant is kept in fixed point (input frames and 64 bits of fraction), so the input an
// output needs is known exactly and the output does not depend on how the calls are cut.
//
// Promises:
//   - Passthrough: at ratio exactly 1 from construction or reset, the output is the input
//     delayed by kGroupDelay frames, bit for bit (exact() stays true). Whenever the phase is
//     exactly 0 an output frame is a copy of an input frame.
//   - Otherwise each sample is the filter's value rounded to nearest and saturated to int16.
//     As designed (kTaps, kPhases and the window), the filter's error on a tone at any
//     phase is below -120 dB up to 5 kHz and below -105 dB up to 21 kHz (at 48 kHz), under
//     int16's own rounding. Above that, up to the Nyquist frequency, it falls off and, away
//     from ratio 1, lets some of the tone's mirror image through: the price of the exact
//     passthrough.
//   - Channels (1..kMaxChannels) are kept apart: each has its own history, and every channel
//     of a multichannel stream comes out as it would alone.
//   - A ratio change keeps the stream's place: the next frame comes 1 / ratio input frames
//     after the last one made, only the spacing changes, so the sound runs on without a step.
//   - Memory is fixed at construction (history sized by the channel count; the filter,
//     built by the first construction, is shared); process, setRatio and reset neither
//     allocate, lock nor block, so they may run in a real-time callback. Not locked: one
//     thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cardbridge {

class SoundResampler {
 public:
  static constexpr uint32_t kMaxChannels = 64;
  static constexpr size_t kTaps = 64;     // input frames each output frame is made of
  static constexpr size_t kPhases = 512;  // filter rows per input frame
  // The filter's delay at phase 0: the input frame taken k-th comes out as output frame
  // k + kGroupDelay at ratio 1.
  static constexpr size_t kGroupDelay = kTaps / 2;
  // setRatio clamps to this range: far more than a card's clock drifts (about 0.1 per cent
  // at most), which leaves room to pull an offset in quickly, and close enough to 1 that
  // any two steps (1 / ratio input frames) differ by less than a frame (see base_).
  static constexpr double kMinRatio = 0.95, kMaxRatio = 1.05;

  // `channels` is clamped to 1..kMaxChannels. Starts at ratio 1, phase 0, silent history.
  explicit SoundResampler(uint32_t channels);

  // Output frames per input frame, clamped to kMinRatio..kMaxRatio (NaN is ignored). The
  // next output frame is the first placed by the new ratio: it lies 1 / outPerIn input
  // frames after the last one produced (the first frame after construction or reset is
  // always at the start).
  void setRatio(double outPerIn);
  double ratio() const { return ratio_; }

  // How many more input frames `process` needs to produce exactly `outFrames` output frames
  // from the current state at the current ratio. Given exactly that many frames and room for
  // outFrames, process writes outFrames and takes them all; with one frame less it writes
  // fewer.
  size_t inputFramesFor(size_t outFrames) const;

  // Writes up to `outFrames` frames to `out`, taking input frames from `in` (`inFrames`
  // of them) only as they are needed: it stops when `out` is full or when the next output
  // frame needs a frame that `in` does not have. Returns the frames written; `*consumed`
  // (if not null) is set to the input frames taken. Frames not taken are the caller's to
  // hand in again, first, on the next call.
  size_t process(const int16_t* in, size_t inFrames, int16_t* out, size_t outFrames,
                 size_t* consumed);

  // The delay through the filter, in input frames: the next output frame is the input
  // signal at the instant delayFrames() input frames before the first input frame not yet
  // taken. So that frame comes out delayFrames() * ratio() output frames after the next
  // output frame (at a steady ratio). kGroupDelay at construction and while exact();
  // otherwise kGroupDelay less how far (in input frames) the next instant lies beyond a
  // whole frame after the newest frame taken: between kGroupDelay - 1 / kMinRatio and
  // kGroupDelay + 1 - 1 / kMaxRatio.
  double delayFrames() const;

  // True while the phase is exactly 0 and the ratio exactly 1: the output is then the input
  // delayed by a whole number of frames, bit for bit.
  bool exact() const;

  // Ratio exactly 1 from here on, the next output frame moved to the nearest whole input
  // frame (by at most half a frame, within the history kept): from then on exact() holds
  // and the output is the input delayed, bit for bit. For a stream that is to pass through
  // unchanged again once the clocks agree.
  void snapToExact();

  // Back to the state after construction (ratio 1, phase 0, silent history).
  void reset();

  uint32_t channels() const { return channels_; }

 private:
  // An instant in input frames, `frames` whole ones and fraction / 2^64 of one: fine enough
  // that the rate's own error (below 1e-16) never adds up to anything heard or measured.
  struct Instant {
    int64_t frames = 0;
    uint64_t fraction = 0;
    Instant plus(const Instant& o) const {
      const uint64_t f = fraction + o.fraction;
      return {frames + o.frames + (f < fraction ? 1 : 0), f};
    }
  };
  Instant nextInstant() const { return stepped_ ? base_.plus(step_) : base_; }
  void take(const int16_t* frame);
  void produce(uint64_t phase, int16_t* out);

  const uint32_t channels_;
  const float* const rows_;  // the filter: kPhases + 1 rows of kTaps, shared by all
  double ratio_ = 1.0;
  Instant step_{1, 0};  // input frames per output frame
  // The last output frame's instant (or the first one's, before any), in input frames after
  // the newest input frame taken; the next frame's instant is base_ + step_ once stepped_.
  // process takes input for a frame only while its instant is a frame or more ahead, and
  // produces it as soon as it is not: so a frame is produced at an instant within [0, 1), and
  // when a call returns having taken input for a frame not produced, that frame is still at
  // least a frame ahead. A ratio change (steps less than a frame apart within kMinRatio and
  // kMaxRatio) therefore never moves it back before the newest frame taken.
  Instant base_{1, 0};
  bool stepped_ = false;
  // Per channel, the last kTaps frames taken, each written twice (at i and i + kTaps), so
  // that they lie side by side, oldest first, from write_ on.
  std::vector<float> history_;
  size_t write_ = 0;  // where the next frame taken goes (over the oldest), 0..kTaps-1
};

}  // namespace cardbridge
