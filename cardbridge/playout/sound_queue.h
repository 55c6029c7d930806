// The playout sound queue: 16-bit samples waiting for the card, interleaved by channel,
// oldest first.
//
// Promises: append takes the payload's whole 2-byte samples (an odd last byte is not a
// sample) and, once the queue holds more than its ceiling, keeps only the newest half of
// the ceiling, moved to the front in place. take copies samples from the head and moves
// the rest to the front. With capacity reserved by `setCeiling`, neither allocates as long
// as each appended piece holds at most ceiling + 1 samples. cutAfterFade removes samples
// near the head in place, blending across the cut so it does not click. Not locked: the
// owner (Shared) guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cardbridge {

class SoundQueue {
 public:
  // Sets the ceiling (in samples) and reserves room for a full queue plus one appended piece
  // of ceiling + 1 samples, the most a planned sound payload holds.
  void setCeiling(size_t ceilingSamples);
  size_t ceiling() const { return ceiling_; }

  // Appends the whole little-endian samples of `bytes`, then trims as described above.
  void append(const uint8_t* bytes, size_t byteCount);

  // Copies up to `wanted` samples from the head to `out` and removes them. Returns how many.
  size_t take(int16_t* out, size_t wanted);

  // Removes `drop` sample frames that follow the first `fade` sample frames, after blending
  // those first `fade` frames into the `fade` frames that follow the cut (linear
  // cross-fade), so the sound runs on from the head into the kept sound without a step.
  // Frames are `channels` samples counted from the head. Does nothing unless the queue
  // holds at least fade + drop frames.
  void cutAfterFade(size_t drop, size_t fade, uint32_t channels);

  // Drops `count` samples from the head (at most what is there).
  void dropHead(size_t count);

  size_t size() const { return samples_.size(); }
  // Samples ever appended, trimmed ones included: with size() it places the head in the
  // host's stream (the head is sample appended() - size()).
  uint64_t appended() const { return appended_; }
  const std::vector<int16_t>& samples() const { return samples_; }

 private:
  std::vector<int16_t> samples_;
  size_t ceiling_ = 0;
  uint64_t appended_ = 0;
};

}  // namespace cardbridge
