/*
 * Hashes pictures and sound and tests them for black or silence. A picture without row padding is
 * handled as one block; a padded one goes row by row through a streaming hash, which gives the
 * same checksum for the same pixels.
 */
#include "cardsim/frame_digest.h"

#include <xxhash.h>

#include <cstring>

namespace cardsim {
namespace {

// Two pixels at a time: every byte but the two alphas.
constexpr uint64_t kColourBytes = 0x00FFFFFF00FFFFFFull;

bool rowBlack(const uint8_t* row, size_t bytes) {
  size_t i = 0;
  for (; i + 8 <= bytes; i += 8) {
    uint64_t word;
    std::memcpy(&word, row + i, 8);
    if (word & kColourBytes) return false;
  }
  // An odd pixel count leaves four bytes; i is still a multiple of 4 here, so i % 4 == 3 is the
  // alpha.
  for (; i < bytes; ++i) {
    if (i % 4 != 3 && row[i] != 0) return false;
  }
  return true;
}

}  // namespace

PictureDigest digestPicture(const uint8_t* bgra, long rowBytes, long width, long height) {
  PictureDigest digest;
  // An unusable picture yields the defaults: checksum 0 and black.
  if (!bgra || width <= 0 || height <= 0 || rowBytes < width * 4) return digest;
  const size_t rowLength = static_cast<size_t>(width) * 4;
  if (static_cast<size_t>(rowBytes) == rowLength) {
    const size_t total = rowLength * static_cast<size_t>(height);
    digest.checksum = XXH3_64bits(bgra, total);
    digest.black = rowBlack(bgra, total);
    return digest;
  }
  XXH3_state_t* state = XXH3_createState();
  XXH3_64bits_reset(state);
  for (long y = 0; y < height; ++y) {
    const uint8_t* row = bgra + static_cast<size_t>(y) * static_cast<size_t>(rowBytes);
    XXH3_64bits_update(state, row, rowLength);
    // Once a row has colour, later rows are hashed but no longer tested.
    if (digest.black) digest.black = rowBlack(row, rowLength);
  }
  digest.checksum = XXH3_64bits_digest(state);
  XXH3_freeState(state);
  return digest;
}

SoundDigest digestSound(const int16_t* samples, size_t count) {
  SoundDigest digest;
  digest.checksum = XXH3_64bits(samples, count * sizeof(int16_t));
  for (size_t i = 0; i < count && digest.silent; ++i) digest.silent = samples[i] == 0;
  return digest;
}

// Fills from the last digit backwards, so small values keep leading zeros: 0x1f ends in "001f".
std::string checksumText(uint64_t checksum) {
  static const char kHex[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, checksum >>= 4) text[static_cast<size_t>(i)] = kHex[checksum & 0xF];
  return text;
}

}  // namespace cardsim
