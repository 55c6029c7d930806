// The AVX-512 (AVX-512BW) kernel: 32 output pixels per step in 16-bit lanes (see
// rgba_convert_lanes.h). The rest of a row goes through the same step with masked loads
// and stores, which touch no byte outside the row. Compiled with -mavx512bw; called only
// when the processor has it.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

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

// Some AVX-512F intrinsics, in the compiler headers we build with, set their unused
// pass-through operand from a self-initialised variable and draw a false "may be used
// uninitialized" warning. Their zero-masking forms with every lane selected are the same
// instructions without it.
constexpr __mmask8 kAllQwords = 0xFF;
constexpr __mmask16 kAllDwords = 0xFFFF;

// The same 16 bytes in each 128-bit lane (a constant the compiler folds).
[[gnu::always_inline]] inline __m512i eachLane(__m128i bytes) {
  const long long lo = _mm_cvtsi128_si64(bytes);
  const long long hi = _mm_extract_epi64(bytes, 1);
  return _mm512_set4_epi64(hi, lo, hi, lo);
}

// Selects the first n bytes of a 64-byte vector.
__mmask64 firstBytes(size_t n) {
  return n >= 64 ? ~__mmask64{0} : (__mmask64{1} << n) - 1;
}

// Lanes of 32 pixels (Y, U256, V256) to their 128 RGBA bytes. Each 128-bit lane of the
// two results holds the first (lo) or last (hi) four of the lane's eight pixels.
[[gnu::always_inline]] inline void lanesToRgba(__m512i y, __m512i u, __m512i v, __m512i* lo,
                                             __m512i* hi) {
  const __m512i yk = _mm512_add_epi16(_mm512_mullo_epi16(y, _mm512_set1_epi16(kLaneY)),
                                      _mm512_set1_epi16(kLaneYBias));
  __m512i r = _mm512_add_epi16(yk, _mm512_mulhi_epi16(v, _mm512_set1_epi16(kLaneRedV)));
  __m512i g = _mm512_add_epi16(yk, _mm512_mulhi_epi16(u, _mm512_set1_epi16(kLaneGreenU)));
  __m512i b = _mm512_add_epi16(yk, _mm512_mulhi_epi16(u, _mm512_set1_epi16(kLaneBlueU)));
  r = _mm512_adds_epi16(r, v);
  g = _mm512_adds_epi16(g, _mm512_mulhi_epi16(v, _mm512_set1_epi16(kLaneGreenV)));
  b = _mm512_adds_epi16(b, u);
  r = _mm512_adds_epi16(r, r);
  g = _mm512_adds_epi16(g, g);
  b = _mm512_adds_epi16(b, b);
  // The channel bytes are the high bytes with the top bit flipped. Red's goes low, green's
  // stays high (select: mask ? green : red), then both top bits flip back.
  __m512i rg = _mm512_ternarylogic_epi32(_mm512_srli_epi16(r, 8), g,
                                         _mm512_set1_epi16(static_cast<int16_t>(0xFF00)), 0xD8);
  rg = _mm512_xor_si512(rg, _mm512_set1_epi16(static_cast<int16_t>(0x8080)));
  const __m512i ba =
      _mm512_xor_si512(_mm512_srli_epi16(b, 8), _mm512_set1_epi16(static_cast<int16_t>(0xFF80)));
  *lo = _mm512_unpacklo_epi16(rg, ba);
  *hi = _mm512_unpackhi_epi16(rg, ba);
}

// 64 source bytes (32 pixels) to 128 output bytes, in pixel order.
[[gnu::always_inline]] inline void fullStep(__m512i src, __m512i* lo, __m512i* hi) {
  // Each 128-bit lane takes pixels 4k..4k+3 and 16+4k..16+4k+3, so that the lane-wise
  // interleave at the end comes out in pixel order.
  src = _mm512_maskz_permutexvar_epi64(kAllQwords, _mm512_setr_epi64(0, 4, 1, 5, 2, 6, 3, 7),
                                       src);
  const __m512i flipped = _mm512_xor_si512(src, _mm512_set1_epi8(static_cast<char>(0x80)));
  const __m512i y = _mm512_srli_epi16(src, 8);
  // Per 16-bit lane: zero low byte, the pair's Cb (or Cr) XOR 0x80 as high byte.
  const __m512i uIndex = eachLane(
      _mm_setr_epi8(-128, 0, -128, 0, -128, 4, -128, 4, -128, 8, -128, 8, -128, 12, -128, 12));
  const __m512i vIndex = eachLane(
      _mm_setr_epi8(-128, 2, -128, 2, -128, 6, -128, 6, -128, 10, -128, 10, -128, 14, -128, 14));
  lanesToRgba(y, _mm512_shuffle_epi8(flipped, uIndex), _mm512_shuffle_epi8(flipped, vIndex),
              lo, hi);
}

// 128 source bytes (32 pairs, of which each gives its Y0 pixel) to 128 output bytes.
[[gnu::always_inline]] inline void halfStep(__m512i a, __m512i b, __m512i* lo, __m512i* hi) {
  // Per 128-bit lane of four pairs: the four Y0, the four Cb, the four Cr, nothing.
  const __m512i gather = eachLane(
      _mm_setr_epi8(1, 5, 9, 13, 0, 4, 8, 12, 2, 6, 10, 14, -128, -128, -128, -128));
  a = _mm512_shuffle_epi8(a, gather);
  b = _mm512_shuffle_epi8(b, gather);
  // Lane k: Y0 of pixels 4k..4k+3 (from a) and 16+4k..16+4k+3 (from b), then their Cb.
  const __m512i yu = _mm512_maskz_unpacklo_epi32(kAllDwords, a, b);
  const __m512i cr = _mm512_maskz_unpackhi_epi32(kAllDwords, a, b);
  const __m512i zero = _mm512_setzero_si512();
  const __m512i flip = _mm512_set1_epi8(static_cast<char>(0x80));
  lanesToRgba(_mm512_unpacklo_epi8(yu, zero),
              _mm512_unpackhi_epi8(zero, _mm512_xor_si512(yu, flip)),
              _mm512_unpacklo_epi8(zero, _mm512_xor_si512(cr, flip)), lo, hi);
}

void avx512Full(const uint8_t* src, uint8_t* dst, int outWidth) {
  const size_t width = static_cast<size_t>(outWidth);
  size_t x = 0;
  __m512i lo, hi;
  for (; x + 32 <= width; x += 32) {
    prefetchAhead(src + 2 * x);
    fullStep(_mm512_loadu_si512(src + 2 * x), &lo, &hi);
    _mm512_storeu_si512(dst + 4 * x, lo);
    _mm512_storeu_si512(dst + 4 * x + 64, hi);
  }
  if (x < width) {
    const size_t n = width - x;
    // An odd count ends on the Cr byte of the last pair.
    fullStep(_mm512_maskz_loadu_epi8(firstBytes(2 * n + (n & 1)), src + 2 * x), &lo, &hi);
    _mm512_mask_storeu_epi8(dst + 4 * x, firstBytes(4 * n), lo);
    if (4 * n > 64) _mm512_mask_storeu_epi8(dst + 4 * x + 64, firstBytes(4 * n - 64), hi);
  }
}

void avx512Half(const uint8_t* src, uint8_t* dst, int outWidth) {
  const size_t width = static_cast<size_t>(outWidth);
  size_t x = 0;
  __m512i lo, hi;
  // The last pair is never loaded whole (its Y1 may lie past the end), so the last
  // step always goes the careful way.
  for (; x + 32 < width; x += 32) {
    prefetchAhead(src + 4 * x);
    halfStep(_mm512_loadu_si512(src + 4 * x), _mm512_loadu_si512(src + 4 * x + 64), &lo, &hi);
    _mm512_storeu_si512(dst + 4 * x, lo);
    _mm512_storeu_si512(dst + 4 * x + 64, hi);
  }
  if (x < width) {
    const size_t n = width - x;
    // The last pair's Y1 is not needed.
    const size_t bytes = 4 * n - 1;
    const __m512i a = _mm512_maskz_loadu_epi8(firstBytes(bytes), src + 4 * x);
    const __m512i b = bytes > 64
                          ? _mm512_maskz_loadu_epi8(firstBytes(bytes - 64), src + 4 * x + 64)
                          : _mm512_setzero_si512();
    halfStep(a, b, &lo, &hi);
    _mm512_mask_storeu_epi8(dst + 4 * x, firstBytes(4 * n), lo);
    if (4 * n > 64) _mm512_mask_storeu_epi8(dst + 4 * x + 64, firstBytes(4 * n - 64), hi);
  }
}

}  // namespace

const RgbaRows kAvx512RgbaRows = {avx512Full, avx512Half};

}  // namespace cardbridge
