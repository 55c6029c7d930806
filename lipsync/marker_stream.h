// The stream `lipsync make` plays, picture by picture and without pacing: dark pictures,
// a flash (marker.h) every `every` pictures from picture `every` on, and each picture's
// share of 48 kHz sound, silent but for the click that starts on the first sample of
// every flash picture.
//
// Promises: picture n's sound is exactly its share under host::SoundSchedule, so
// after n pictures floor(n x 48000 x den / num) sample frames have gone out and the click
// of the flash at picture n starts at sample frame floor(n x 48000 x den / num). The
// pictures are made once; a picture handed out stays valid as long as the stream.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/frame_rate.h"

namespace lipsync {

class MarkerStream {
 public:
  // `every` must be larger than kFlashSteps; `channels` at least 1.
  MarkerStream(uint32_t width, uint32_t height, host::FrameRate rate, uint32_t channels,
               uint64_t every);

  struct Picture {
    const std::vector<uint8_t>& bgra;
    const std::vector<int16_t>& sound;  // interleaved, `channels` per sample frame
    std::optional<int> step;            // the flash step shown, if any
  };
  // The next picture (the first call gives picture 0) and its sound.
  Picture next();
  uint64_t pictures() const { return index_; }  // handed out so far
  uint64_t flashes() const { return flashes_; }

 private:
  host::SoundSchedule schedule_;
  uint32_t channels_;
  uint64_t every_;
  std::vector<uint8_t> dark_;
  std::vector<std::vector<uint8_t>> steps_;
  std::vector<int16_t> sound_;
  uint64_t index_ = 0;
  uint64_t flashes_ = 0;
};

}  // namespace lipsync
