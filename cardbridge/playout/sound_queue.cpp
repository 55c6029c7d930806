#include "cardbridge/playout/sound_queue.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace cardbridge {

void SoundQueue::setCeiling(size_t ceilingSamples) {
  ceiling_ = ceilingSamples;
  samples_.reserve(2 * ceilingSamples + 1);
}

void SoundQueue::append(const uint8_t* bytes, size_t byteCount) {
  const size_t count = byteCount / 2;
  // An empty sound packet arrives with no buffer at all; copying from it is not allowed
  // even for zero bytes.
  if (count == 0) return;
  const size_t at = samples_.size();
  samples_.resize(at + count);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(samples_.data() + at, bytes, count * 2);
  } else {
    for (size_t i = 0; i < count; ++i) {
      samples_[at + i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
  }
  if (samples_.size() > ceiling_) {
    // Half a second: the host is ahead of the card, so the newest sound is what it wants heard.
    const size_t keep = ceiling_ / 2;
    std::memmove(samples_.data(), samples_.data() + (samples_.size() - keep), keep * 2);
    samples_.resize(keep);
  }
}

size_t SoundQueue::take(int16_t* out, size_t wanted) {
  const size_t taken = std::min(wanted, samples_.size());
  if (taken == 0) return 0;
  std::memcpy(out, samples_.data(), taken * 2);
  std::memmove(samples_.data(), samples_.data() + taken, (samples_.size() - taken) * 2);
  samples_.resize(samples_.size() - taken);
  return taken;
}

}  // namespace cardbridge
