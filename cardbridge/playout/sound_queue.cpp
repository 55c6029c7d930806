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
  appended_ += count;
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

void SoundQueue::cutAfterFade(size_t drop, size_t fade, uint32_t channels) {
  if (channels == 0 || drop == 0) return;
  const size_t framesHeld = samples_.size() / channels;
  if (framesHeld < drop + fade) return;
  int16_t* s = samples_.data();
  const size_t gap = drop * channels;
  // Frame i of the fade moves from the sound at the head toward the sound after the cut.
  for (size_t i = 0; i < fade; ++i) {
    const int32_t kept = static_cast<int32_t>(i + 1);
    const int32_t from = static_cast<int32_t>(fade + 1) - kept;
    for (size_t c = 0; c < channels; ++c) {
      const size_t at = i * channels + c;
      s[at] = static_cast<int16_t>((s[at] * from + s[at + gap] * kept) /
                                   static_cast<int32_t>(fade + 1));
    }
  }
  const size_t cutAt = fade * channels;
  std::memmove(s + cutAt, s + cutAt + gap, (samples_.size() - cutAt - gap) * 2);
  samples_.resize(samples_.size() - gap);
}

void SoundQueue::dropHead(size_t count) {
  const size_t dropped = std::min(count, samples_.size());
  std::memmove(samples_.data(), samples_.data() + dropped, (samples_.size() - dropped) * 2);
  samples_.resize(samples_.size() - dropped);
}

}  // namespace cardbridge
