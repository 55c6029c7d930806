// The AVX2 kernel: 16 output pixels per step in 16-bit lanes (see rgba_convert_lanes.h).
// The rest of a row is copied into a zeroed block, converted by the same step and copied
// out, so no byte outside the row is read or written. Compiled with -mavx2; called only
// when the processor has it.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cardbridge/convert/rgba_convert_lanes.h"
#include "cardbridge/convert/rgba_convert_rows.h"

namespace cardbridge {

namespace {

// Asks for the source 1024 bytes ahead of the loads: a picture streams through faster
// this way than with the hardware's prefetching alone (a few per cent on 1920 x 1080). A
// prefetch never faults, so asking past the end of the picture is harmless; the address
// is formed as an integer because it may lie outside the picture.
[[gnu::always_inline]] inline void prefetchAhead(const uint8_t* p) {
  _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) + 1024),
               _MM_HINT_T0);
}

// Lanes of 16 pixels (Y, U256, V256) to their 64 RGBA bytes. Each 128-bit lane of the two
// results holds the first (lo) or last (hi) four of the lane's eight pixels.
[[gnu::always_inline]] inline void lanesToRgba(__m256i y, __m256i u, __m256i v, __m256i* lo,
                                             __m256i* hi) {
  const __m256i yk = _mm256_add_epi16(_mm256_mullo_epi16(y, _mm256_set1_epi16(kLaneY)),
                                      _mm256_set1_epi16(kLaneYBias));
  __m256i r = _mm256_add_epi16(yk, _mm256_mulhi_epi16(v, _mm256_set1_epi16(kLaneRedV)));
  __m256i g = _mm256_add_epi16(yk, _mm256_mulhi_epi16(u, _mm256_set1_epi16(kLaneGreenU)));
  __m256i b = _mm256_add_epi16(yk, _mm256_mulhi_epi16(u, _mm256_set1_epi16(kLaneBlueU)));
  r = _mm256_adds_epi16(r, v);
  g = _mm256_adds_epi16(g, _mm256_mulhi_epi16(v, _mm256_set1_epi16(kLaneGreenV)));
  b = _mm256_adds_epi16(b, u);
  r = _mm256_adds_epi16(r, r);
  g = _mm256_adds_epi16(g, g);
  b = _mm256_adds_epi16(b, b);
  // The channel bytes are the high bytes with the top bit flipped: red's moves low beside
  // green's, blue's moves low beside 255, and the flips are undone.
  const __m256i high = _mm256_set1_epi16(static_cast<int16_t>(0xFF00));
  const __m256i rg =
      _mm256_xor_si256(_mm256_or_si256(_mm256_srli_epi16(r, 8), _mm256_and_si256(g, high)),
                       _mm256_set1_epi16(static_cast<int16_t>(0x8080)));
  const __m256i ba =
      _mm256_xor_si256(_mm256_srli_epi16(b, 8), _mm256_set1_epi16(static_cast<int16_t>(0xFF80)));
  *lo = _mm256_unpacklo_epi16(rg, ba);
  *hi = _mm256_unpackhi_epi16(rg, ba);
}

// 32 source bytes (16 pixels) to 64 output bytes, in pixel order.
[[gnu::always_inline]] inline void fullStep(__m256i src, __m256i* lo, __m256i* hi) {
  // Lane 0 takes pixels 0..3 and 8..11, lane 1 pixels 4..7 and 12..15, so that the
  // lane-wise interleave at the end comes out in pixel order.
  src = _mm256_permute4x64_epi64(src, 0xD8);
  const __m256i flipped = _mm256_xor_si256(src, _mm256_set1_epi8(static_cast<char>(0x80)));
  const __m256i y = _mm256_srli_epi16(src, 8);
  // Per 16-bit lane: zero low byte, the pair's Cb (or Cr) XOR 0x80 as high byte.
  const __m256i uIndex = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(-128, 0, -128, 0, -128, 4, -128, 4, -128, 8, -128, 8, -128, 12, -128, 12));
  const __m256i vIndex = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(-128, 2, -128, 2, -128, 6, -128, 6, -128, 10, -128, 10, -128, 14, -128, 14));
  lanesToRgba(y, _mm256_shuffle_epi8(flipped, uIndex), _mm256_shuffle_epi8(flipped, vIndex),
              lo, hi);
}

// 64 source bytes (16 pairs, of which each gives its Y0 pixel) to 64 output bytes.
[[gnu::always_inline]] inline void halfStep(__m256i a, __m256i b, __m256i* lo, __m256i* hi) {
  // Per 128-bit lane of four pairs: the four Y0, the four Cb, the four Cr, nothing.
  const __m256i gather = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(1, 5, 9, 13, 0, 4, 8, 12, 2, 6, 10, 14, -128, -128, -128, -128));
  a = _mm256_shuffle_epi8(a, gather);
  b = _mm256_shuffle_epi8(b, gather);
  // Lane k: Y0 of pixels 4k..4k+3 (from a) and 8+4k..8+4k+3 (from b), then their Cb.
  const __m256i yu = _mm256_unpacklo_epi32(a, b);
  const __m256i cr = _mm256_unpackhi_epi32(a, b);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
  lanesToRgba(_mm256_unpacklo_epi8(yu, zero),
              _mm256_unpackhi_epi8(zero, _mm256_xor_si256(yu, flip)),
              _mm256_unpacklo_epi8(zero, _mm256_xor_si256(cr, flip)), lo, hi);
}

void avx2Full(const uint8_t* src, uint8_t* dst, int outWidth) {
  const size_t width = static_cast<size_t>(outWidth);
  size_t x = 0;
  __m256i lo, hi;
  for (; x + 16 <= width; x += 16) {
    prefetchAhead(src + 2 * x);
    fullStep(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * x)), &lo, &hi);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * x), lo);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * x + 32), hi);
  }
  if (x < width) {
    const size_t n = width - x;
    alignas(32) uint8_t in[32] = {};
    alignas(32) uint8_t out[64];
    // An odd count ends on the Cr byte of the last pair.
    std::memcpy(in, src + 2 * x, 2 * n + (n & 1));
    fullStep(_mm256_load_si256(reinterpret_cast<const __m256i*>(in)), &lo, &hi);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out), lo);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out + 32), hi);
    std::memcpy(dst + 4 * x, out, 4 * n);
  }
}

void avx2Half(const uint8_t* src, uint8_t* dst, int outWidth) {
  const size_t width = static_cast<size_t>(outWidth);
  size_t x = 0;
  __m256i lo, hi;
  // The last pair is never loaded whole (its Y1 may lie past the end), so the last
  // step always goes the careful way.
  for (; x + 16 < width; x += 16) {
    prefetchAhead(src + 4 * x);
    halfStep(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * x)),
             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * x + 32)), &lo, &hi);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * x), lo);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * x + 32), hi);
  }
  if (x < width) {
    const size_t n = width - x;
    alignas(32) uint8_t in[64] = {};
    alignas(32) uint8_t out[64];
    // The last pair's Y1 is not needed.
    std::memcpy(in, src + 4 * x, 4 * n - 1);
    halfStep(_mm256_load_si256(reinterpret_cast<const __m256i*>(in)),
             _mm256_load_si256(reinterpret_cast<const __m256i*>(in + 32)), &lo, &hi);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out), lo);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out + 32), hi);
    std::memcpy(dst + 4 * x, out, 4 * n);
  }
}

}  // namespace

const RgbaRows kAvx2RgbaRows = {avx2Full, avx2Half};

}  // namespace cardbridge
