/*
 * Reduces a picture to one mean and runs it through a two-state detector: outside a flash, means
 * feed a short history that the jump is measured against; inside one, they are only compared with
 * base_.
 */
#include "lipsync/flash_detector.h"

#include <algorithm>
#include <cmath>

#include "lipsync/marker.h"

namespace lipsync {

double meanBrightness(const uint8_t* rgba, size_t pixels) {
  if (pixels == 0) return 0;
  uint64_t sum = 0;
  for (size_t i = 0; i < pixels; ++i) sum += rgba[4 * i] + rgba[4 * i + 1] + rgba[4 * i + 2];
  return static_cast<double>(sum) / (3.0 * static_cast<double>(pixels));
}

void FlashDetector::remember(double mean) {
  recent_.push_back(mean);
  if (recent_.size() > kFlashHistory) recent_.pop_front();
}

std::optional<int> FlashDetector::picture(double mean) {
  if (inFlash_) {
    // With base_ at 20, the flash lasts while the mean is 52 or more.
    if (mean >= base_ + kFlashJump / 2) return std::nullopt;
    inFlash_ = false;
    remember(mean);
    return std::nullopt;
  }
  // Without history no jump can be measured, so a bright first picture only becomes the baseline.
  if (recent_.empty()) {
    remember(mean);
    return std::nullopt;
  }
  const double before = *std::max_element(recent_.begin(), recent_.end());
  int nearest = 0;
  for (int s = 1; s < kFlashSteps; ++s) {
    if (std::abs(mean - flashLevel(s)) < std::abs(mean - flashLevel(nearest))) nearest = s;
  }
  if (mean < before + kFlashJump || std::abs(mean - flashLevel(nearest)) > kFlashLevelGap / 2.0) {
    remember(mean);
    return std::nullopt;
  }
  inFlash_ = true;
  base_ = before;
  return nearest;
}

}  // namespace lipsync
