// What a card's output hardware does to a BGRA picture before it leaves on the cable:
// 8-bit RGB to 8-bit YUV 4:2:2 ('2vuy': Cb, Y0, Cr, Y1 per pair of pixels), ITU-R BT.709,
// limited range (Y 16..235, Cb and Cr 16..240).
//
// Promises: integer arithmetic only, rounded to nearest; the chroma of a pair is taken
// from the average of its two pixels; an odd last pixel pairs with itself. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cardsim {

struct Yuv {
  uint8_t y, cb, cr;
};

// One pixel, full-range 8-bit R, G, B to limited-range BT.709.
Yuv rgbToYuv709(int r, int g, int b);

// Bytes in one '2vuy' row of `width` pixels: whole pairs of 4 bytes. Counted in size_t, so
// the widest mode a scenario can name (INT_MAX pixels) does not overflow.
constexpr size_t yuvRowBytes(int width) {
  return width <= 0 ? 0 : (static_cast<size_t>(width) + 1) / 2 * 4;
}

// Encodes `width` x `height` BGRA pixels (rows `srcRowBytes` apart) as '2vuy' rows
// `dstRowBytes` apart.
void encodeBgraTo2vuy(const uint8_t* bgra, long srcRowBytes, int width, int height,
                      uint8_t* dst, size_t dstRowBytes);

}  // namespace cardsim
