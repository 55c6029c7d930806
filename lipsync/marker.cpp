/*
 * Builds the marker's raw material: solid grey pictures, and the click written over whatever sound
 * is already in the buffer.
 */
#include "lipsync/marker.h"

namespace lipsync {

std::vector<uint8_t> greyPicture(uint32_t width, uint32_t height, uint8_t level) {
  std::vector<uint8_t> bgra(uint64_t{width} * height * 4, level);
  for (size_t i = 3; i < bgra.size(); i += 4) bgra[i] = 255;
  return bgra;
}

void overlayClick(int16_t* samples, uint64_t frames, uint32_t channels, int64_t clickAt) {
  // Frame f of the buffer is click frame clickAt + f.
  for (uint64_t f = 0; f < frames; ++f) {
    const int64_t c = clickAt + static_cast<int64_t>(f);
    // With clickAt -10 the first ten frames stay untouched and frame 10 gets click sample 0.
    if (c < 0) continue;
    if (c >= static_cast<int64_t>(kClickFrames)) break;
    for (uint32_t ch = 0; ch < channels; ++ch) {
      samples[f * channels + ch] = clickSample(static_cast<uint32_t>(c));
    }
  }
}

}  // namespace lipsync
