#include "cardsim/yuv_encode.h"

namespace cardsim {
namespace {

// BT.709 in 16.16 fixed point, already scaled to the limited range: 219/255 for Y and
// 224/255 for Cb and Cr. Each chroma row sums to 0, so grey stays exactly at 128.
constexpr int kYr = 11966, kYg = 40254, kYb = 4064;
constexpr int kCbR = -6596, kCbG = -22188, kCbB = 28784;
constexpr int kCrR = 28784, kCrG = -26145, kCrB = -2639;

inline uint8_t clamp8(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

inline uint8_t luma(int r, int g, int b) {
  return clamp8(16 + ((kYr * r + kYg * g + kYb * b + 32768) >> 16));
}

// Chroma from the sums of two pixels' components, so the pair's average is rounded once.
inline uint8_t chromaOfSums(int kr, int kg, int kb, int r2, int g2, int b2) {
  return clamp8(128 + ((kr * r2 + kg * g2 + kb * b2 + 65536) >> 17));
}

}  // namespace

Yuv rgbToYuv709(int r, int g, int b) {
  return {luma(r, g, b), chromaOfSums(kCbR, kCbG, kCbB, 2 * r, 2 * g, 2 * b),
          chromaOfSums(kCrR, kCrG, kCrB, 2 * r, 2 * g, 2 * b)};
}

void encodeBgraTo2vuy(const uint8_t* bgra, long srcRowBytes, int width, int height,
                      uint8_t* dst, size_t dstRowBytes) {
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = bgra + static_cast<ptrdiff_t>(y) * srcRowBytes;
    uint8_t* d = dst + static_cast<size_t>(y) * dstRowBytes;
    // Counted in 64 bits: the step past the last pair of an INT_MAX-wide row must not wrap.
    for (int64_t x = 0; x < width; x += 2) {
      const uint8_t* p0 = s + static_cast<size_t>(x) * 4;
      const uint8_t* p1 = x + 1 < width ? p0 + 4 : p0;
      const int b0 = p0[0], g0 = p0[1], r0 = p0[2];
      const int b1 = p1[0], g1 = p1[1], r1 = p1[2];
      const int r2 = r0 + r1, g2 = g0 + g1, b2 = b0 + b1;
      d[0] = chromaOfSums(kCbR, kCbG, kCbB, r2, g2, b2);
      d[1] = luma(r0, g0, b0);
      d[2] = chromaOfSums(kCrR, kCrG, kCrB, r2, g2, b2);
      d[3] = luma(r1, g1, b1);
      d += 4;
    }
  }
}

}  // namespace cardsim
