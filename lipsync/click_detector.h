// Finding the marker's click (marker.h) in captured sound, block after block.
//
// A click starts at the first loud sample frame (either channel at kClickLoud or more in
// magnitude) after at least kClickQuietFrames frames in which both channels stayed below
// kClickQuiet, or within kClickRiseFrames of the end of such a stretch (sound that passed a
// band-limited path, a resampler or a real cable, rises over a few samples). Sound below
// that (a quiet tone under the clicks) counts as quiet; a loud stretch is one click,
// however long it lasts.
//
// Promises: pure and deterministic; the result does not depend on how the sound is cut
// into blocks. Positions are in sample frames on the caller's count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lipsync {

inline constexpr int kClickLoud = 12000;
inline constexpr int kClickQuiet = 6000;
inline constexpr uint64_t kClickQuietFrames = 480;  // 10 ms
inline constexpr uint64_t kClickRiseFrames = 8;     // 0.17 ms

class ClickDetector {
 public:
  // `frames` sample frames of 2-channel 16-bit little-endian sound, the first of which is
  // frame `start`; appends where clicks start to `found`.
  void feed(const uint8_t* bytes, size_t frames, int64_t start, std::vector<int64_t>* found);

 private:
  uint64_t quiet_ = 0;       // quiet frames in a row so far
  bool rising_ = false;      // a quiet stretch ended in a sample that is not yet loud
  uint64_t riseFrames_ = 0;  // frames since it ended
};

}  // namespace lipsync
