/*
 * Prebuilds the dark picture and one picture per flash step, then hands out references to them
 * beside a sound buffer that each call refills.
 */
#include "lipsync/marker_stream.h"

#include <algorithm>

#include "lipsync/marker.h"

namespace lipsync {

MarkerStream::MarkerStream(uint32_t width, uint32_t height, host::FrameRate rate,
                           uint32_t channels, uint64_t every)
    : schedule_(rate), channels_(channels), every_(every),
      dark_(greyPicture(width, height, kDarkLevel)) {
  for (int s = 0; s < kFlashSteps; ++s) steps_.push_back(greyPicture(width, height, flashLevel(s)));
}

MarkerStream::Picture MarkerStream::next() {
  const std::optional<int> step = flashStepOf(index_, every_);
  ++index_;
  // Overwrites the samples the previous Picture refers to, so they must be used up before the next
  // call.
  sound_.assign(schedule_.next() * channels_, 0);
  if (step == 0) {
    overlayClick(sound_.data(), sound_.size() / channels_, channels_, 0);
    ++flashes_;
  }
  return Picture{step ? steps_[static_cast<size_t>(*step)] : dark_, sound_, step};
}

}  // namespace lipsync
