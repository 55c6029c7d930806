#include "lipsync/click_detector.h"

#include <algorithm>
#include <cstdlib>

namespace lipsync {

namespace {

int magnitude(const uint8_t* le) {
  return std::abs(static_cast<int>(static_cast<int16_t>(le[0] | (le[1] << 8))));
}

}  // namespace

void ClickDetector::feed(const uint8_t* bytes, size_t frames, int64_t start,
                         std::vector<int64_t>* found) {
  for (size_t f = 0; f < frames; ++f) {
    const uint8_t* frame = bytes + 4 * f;
    const int level = std::max(magnitude(frame), magnitude(frame + 2));
    if (level >= kClickLoud && (quiet_ >= kClickQuietFrames || rising_)) {
      found->push_back(start + static_cast<int64_t>(f));
      rising_ = false;
    }
    if (level < kClickQuiet) {
      ++quiet_;
      rising_ = false;
    } else if (level < kClickLoud && quiet_ >= kClickQuietFrames) {
      // The click's edge on its way up: sound that went through a band-limited path (a
      // resampler, a real cable) takes a few samples to get loud.
      rising_ = true;
      riseFrames_ = 0;
      quiet_ = 0;
    } else {
      quiet_ = 0;
    }
    if (rising_ && ++riseFrames_ > kClickRiseFrames) rising_ = false;
  }
}

}  // namespace lipsync
