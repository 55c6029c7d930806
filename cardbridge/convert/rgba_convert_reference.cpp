// The plain reference: the conversion exactly as its equations read, one output pixel at a
// time. Every vector kernel is held to its bytes.
#include "cardbridge/convert/rgba_convert_rows.h"

#include <cstddef>
#include <cstdint>

namespace cardbridge {

namespace {

uint8_t clampByte(int32_t value) {
  return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// Output pixel x of a row comes from source pixel step x of `row`.
void referenceRow(const uint8_t* row, uint8_t* dst, int outWidth, int step) {
  for (int x = 0; x < outWidth; ++x) {
    const int sx = step * x;
    // The pair's four bytes are Cb, Y0, Cr, Y1.
    const uint8_t* pair = row + static_cast<size_t>(sx & ~1) * 2;
    const int32_t y = (sx & 1) ? pair[3] : pair[1];
    const int32_t u = static_cast<int32_t>(pair[0]) - 128;
    const int32_t v = static_cast<int32_t>(pair[2]) - 128;
    uint8_t* out = dst + static_cast<size_t>(x) * 4;
    out[0] = clampByte((298 * y + 459 * v - 4640) >> 8);
    out[1] = clampByte((298 * y - 55 * u - 136 * v - 4640) >> 8);
    out[2] = clampByte((298 * y + 541 * u - 4640) >> 8);
    out[3] = 255;
  }
}

void referenceFull(const uint8_t* src, uint8_t* dst, int outWidth) {
  referenceRow(src, dst, outWidth, 1);
}

void referenceHalf(const uint8_t* src, uint8_t* dst, int outWidth) {
  referenceRow(src, dst, outWidth, 2);
}

}  // namespace

const RgbaRows kReferenceRgbaRows = {referenceFull, referenceHalf};

}  // namespace cardbridge
