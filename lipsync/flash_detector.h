// Finding the marker's flash (marker.h) in captured pictures, one picture at a time.
//
// A flash is a picture whose mean brightness is at least kFlashJump above each of the
// last few pictures before it and lies within half a level gap of one of the flash
// levels; that level names the flash step, so a flash whose first pictures the capture
// never passed on is still placed. The pictures that follow stay part of the flash until
// the brightness falls back to less than half the jump above where it started. A bright
// picture that matches no level is taken as ordinary content.
//
// Promises: pure and deterministic; any picture size (halved pictures keep the mean).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace lipsync {

inline constexpr double kFlashJump = 64;
inline constexpr size_t kFlashHistory = 4;  // pictures the jump is measured against

// The mean of red, green and blue over `pixels` RGBA pixels, 0 to 255; 0 for none.
double meanBrightness(const uint8_t* rgba, size_t pixels);

class FlashDetector {
 public:
  // The next picture's mean brightness; the flash step it shows when a flash starts here.
  std::optional<int> picture(double mean);

 private:
  void remember(double mean);

  std::deque<double> recent_;  // means of the latest pictures outside a flash
  bool inFlash_ = false;
  double base_ = 0;  // the brightness a flash rose from
};

}  // namespace lipsync
