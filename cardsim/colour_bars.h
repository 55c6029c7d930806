// What a simulated input delivers when nothing is cabled to it: 75% colour bars with a
// white box that moves a step to the right every frame, as '2vuy' pictures, and a steady
// 1 kHz tone at -20 dBFS on every channel.
//
// Promises: frame k of a given size is always the same picture, whatever the buffer held
// before; repainting a buffer of the same size touches only the rows of the box, so a
// moving pattern costs next to nothing per frame even in UHD. The tone is continuous across
// calls when `firstSample` continues where the last call ended. Any thread, one buffer per
// thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cardsim {

// A '2vuy' picture and what it shows now.
struct PictureBuffer {
  std::vector<uint8_t> bytes;
  int width = 0;
  int height = 0;
  size_t rowBytes = 0;

  enum class Shows { Unknown, Black, ColourBars };
  Shows shows = Shows::Unknown;
  int boxX = 0;  // Shows::ColourBars: where the box stands

  // Gives the buffer this size; its content is unknown afterwards unless the size is the same.
  void resize(int width, int height);
};

void paintBlack(PictureBuffer& picture);
// Frame `frameIndex` of the bars, the box `frameIndex` steps from the left (wrapping).
void paintColourBars(PictureBuffer& picture, int64_t frameIndex);

// Interleaved samples of `channels` channels, 16-bit (sampleType 16) or 32-bit (32)
// little-endian integers, starting at sample `firstSample` of the tone.
void fillTone(uint8_t* dst, uint32_t sampleFrames, uint32_t channels, uint32_t sampleType,
              uint64_t firstSample);

}  // namespace cardsim
