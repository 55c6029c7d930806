/*
 * Computes test video and audio from position alone and keeps no state between calls, so sound
 * written in several chunks joins up when `first` advances by the frames already written.
 */
#include "pattern.h"

#include <stdlib.h>
#include <string.h>

#include "fail.h"

struct ycbcr {
  unsigned char y, cb, cr;
};

// BT.709, limited range.
static const struct ycbcr bars[4] = {
    {235, 128, 128},  // white
    {63, 102, 240},   // red
    {173, 42, 26},    // green
    {32, 240, 118},   // blue
};
static const struct ycbcr black = {16, 128, 128};

unsigned char* cd_bars_picture(const struct cd_mode* mode, long* rowBytes) {
  const long width = mode->width;
  const long height = mode->height;
  *rowBytes = width * 2 + CD_ROW_PADDING;
  unsigned char* picture = malloc((size_t)(*rowBytes) * (size_t)height);
  if (!picture) cd_fail("out of memory for a captured picture");
  for (long y = 0; y < height; ++y) {
    unsigned char* row = picture + y * *rowBytes;
    for (long x = 0; x < width; x += 2) {
      // x stays below width, so the index stays within 0 to 3: at width 1920, x = 478 gives 0, 480
      // gives 1 and 1918 gives 3.
      const struct ycbcr c = y < height / 2 ? bars[x * 4 / width] : black;
      unsigned char* pair = row + x * 2;
      pair[0] = c.cb;
      pair[1] = c.y;
      pair[2] = c.cr;
      pair[3] = c.y;
    }
    memset(row + width * 2, 0xEE, CD_ROW_PADDING);
  }
  return picture;
}

void cd_sound_pattern(int16_t* out, uint64_t first, long sampleFrames) {
  for (long i = 0; i < sampleFrames; ++i) {
    // The cast wraps modulo 65536: sample frame 1000 gives 37000, stored as -28536, and its right
    // sample is 69768 - 65536 = 4232.
    const uint16_t left = (uint16_t)((first + (uint64_t)i) * 37u);
    out[2 * i] = (int16_t)left;
    out[2 * i + 1] = (int16_t)(uint16_t)(left + 32768u);
  }
}
