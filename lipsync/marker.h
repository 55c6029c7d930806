// The sync marker that the feeding side plays and the measuring side looks for: a flash
// in the pictures and a click in the sound that starts on the flash picture's first
// sample.
//
// The flash fades out over kFlashSteps pictures of known, evenly spaced greys. The
// capture does not pass on every picture (at most one every 30 ms), so the first flash
// picture may never be seen; the grey of the first one that is seen says how many
// pictures ago the flash began, and so places its start to the picture.
//
// Promises: the levels are far apart (kFlashLevelGap) and all far above kDarkLevel, so a
// picture's mean brightness names its step even after the YUV round trip of a cable; a
// click begins with a loud sample and has no quiet sample in it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace lipsync {

inline constexpr int kFlashSteps = 4;
inline constexpr int kFlashLevelGap = 40;
inline constexpr uint8_t kDarkLevel = 16;  // the pictures between flashes

// The grey of flash step `step` (0 = the flash picture itself): 255, 215, 175, 135.
constexpr uint8_t flashLevel(int step) { return static_cast<uint8_t>(255 - kFlashLevelGap * step); }

// The click: 1.5 ms of a 4 kHz square wave at about -4 dBFS, starting on its high half.
inline constexpr uint32_t kClickFrames = 72;
inline constexpr int16_t kClickAmplitude = 20000;
constexpr int16_t clickSample(uint32_t frame) {
  return (frame / 6) % 2 == 0 ? kClickAmplitude : static_cast<int16_t>(-kClickAmplitude);
}

// Which flash step picture `index` (from 0) shows when a flash starts every `every`
// pictures, the first at picture `every`; none for a dark picture. `every` must be
// larger than kFlashSteps.
constexpr std::optional<int> flashStepOf(uint64_t index, uint64_t every) {
  if (index < every || index % every >= static_cast<uint64_t>(kFlashSteps)) return std::nullopt;
  return static_cast<int>(index % every);
}

// A BGRA picture of one grey, opaque.
std::vector<uint8_t> greyPicture(uint32_t width, uint32_t height, uint8_t level);

// Writes the click into `frames` interleaved sample frames of `channels` channels that
// start `clickAt` sample frames after the click's first sample (negative: before it),
// on every channel; samples outside the click are left alone.
void overlayClick(int16_t* samples, uint64_t frames, uint32_t channels, int64_t clickAt);

}  // namespace lipsync
