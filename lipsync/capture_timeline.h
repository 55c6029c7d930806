// The capture stream's pictures and sound on one clock, and the markers found on it.
//
// cardbridge --capture sends, for every frame the card delivers, the frame's sound as a
// CaptureAudio packet and then, when it passes the picture on (at most one every 30 ms),
// the picture as a CaptureVideo packet. A frame's sound begins where its picture begins,
// so the clock is the count of sound sample frames received: a picture's time is the
// count at the start of the CaptureAudio packet just before it, and a click's time is its
// sample's place in the count. Arrival times play no part.
//
// A flash's time is that of the first picture of it that arrived, less the pictures the
// flash had already shown by then (its step) times one picture period. The period comes
// from the rate the caller names or, without one, from the sound the latest frames
// brought (48 kHz over the frame rate), measured afresh after each change of mode.
//
// Promises: pure and deterministic. A picture with no sound packet before it (the card
// gives no sound) cannot be placed: it is counted and otherwise ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/frame_rate.h"
#include "lipsync/click_detector.h"
#include "lipsync/flash_detector.h"

namespace lipsync {

struct Marker {
  enum class Kind { Flash, Click };
  Kind kind = Kind::Flash;
  double at = 0;  // sample frames on the capture's clock
};

class CaptureTimeline {
 public:
  explicit CaptureTimeline(std::optional<host::FrameRate> rate = std::nullopt);

  // A CaptureAudio payload: 2-channel 16-bit sample frames (a trailing part frame is
  // not counted).
  void sound(const uint8_t* bytes, size_t length);
  // A CaptureVideo payload of width x height RGBA pixels.
  void picture(const uint8_t* rgba, uint32_t width, uint32_t height);
  // A Status text; a change of mode is noted.
  void status(std::string_view text);

  // The markers found since the last call, in the order they were found.
  std::vector<Marker> take();

  int64_t position() const { return position_; }  // sample frames received
  // One picture period in sample frames; 0 while unknown.
  double period() const;
  // The mode named by the latest status that named one; empty before.
  const std::string& mode() const { return mode_; }
  uint64_t pictures() const { return pictures_; }
  uint64_t unplaced() const { return unplaced_; }

 private:
  std::optional<host::FrameRate> rate_;
  FlashDetector flashes_;
  ClickDetector clicks_;
  std::vector<int64_t> clickFound_;
  std::vector<Marker> found_;
  int64_t position_ = 0;
  std::optional<int64_t> frameStart_;  // where the latest frame's sound began
  std::deque<size_t> frameSizes_;      // sample frames of the latest frames' sound
  size_t frameSizeSum_ = 0;
  std::string mode_;
  uint64_t pictures_ = 0;
  uint64_t unplaced_ = 0;
};

}  // namespace lipsync
