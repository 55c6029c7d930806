// Short fingerprints of what a simulated output shows and plays, for the record: a 64-bit
// checksum (XXH3) and whether the picture is black or the sound silent.
//
// Promises: the picture checksum covers each row's width x 4 bytes of 8-bit BGRA and
// nothing of a row's padding, so it equals XXH3-64 of the picture packed without padding;
// a picture is black when every pixel's B, G and R are zero, whatever its alpha. Cheap
// enough to run on every frame at 2160p60.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace cardsim {

struct PictureDigest {
  uint64_t checksum = 0;
  bool black = true;
};

PictureDigest digestPicture(const uint8_t* bgra, long rowBytes, long width, long height);

struct SoundDigest {
  uint64_t checksum = 0;
  bool silent = true;
};

// `samples` signed 16-bit samples, as their little-endian bytes.
SoundDigest digestSound(const int16_t* samples, size_t count);

// Sixteen lower-case hexadecimal digits.
std::string checksumText(uint64_t checksum);

}  // namespace cardsim
