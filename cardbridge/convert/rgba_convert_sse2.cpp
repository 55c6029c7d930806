// The SSE2 kernel, the floor that every x86-64 processor runs: 8 output pixels per step in
// 16-bit lanes (see rgba_convert_lanes.h). The rest of a row is copied into a zeroed
// block, converted by the same step and copied out, so no byte outside the row is read or
// written. SSE2 has no byte shuffle, so the chroma is spread with shifts and word
// shuffles.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cardbridge/convert/rgba_convert_lanes.h"
#include "cardbridge/convert/rgba_convert_rows.h"

namespace cardbridge {

namespace {

// Lanes of 8 pixels (Y, U256, V256) to their 32 RGBA bytes, in pixel order.
[[gnu::always_inline]] inline void lanesToRgba(__m128i y, __m128i u, __m128i v, __m128i* lo,
                                             __m128i* hi) {
  const __m128i yk =
      _mm_add_epi16(_mm_mullo_epi16(y, _mm_set1_epi16(kLaneY)), _mm_set1_epi16(kLaneYBias));
  __m128i r = _mm_add_epi16(yk, _mm_mulhi_epi16(v, _mm_set1_epi16(kLaneRedV)));
  __m128i g = _mm_add_epi16(yk, _mm_mulhi_epi16(u, _mm_set1_epi16(kLaneGreenU)));
  __m128i b = _mm_add_epi16(yk, _mm_mulhi_epi16(u, _mm_set1_epi16(kLaneBlueU)));
  r = _mm_adds_epi16(r, v);
  g = _mm_adds_epi16(g, _mm_mulhi_epi16(v, _mm_set1_epi16(kLaneGreenV)));
  b = _mm_adds_epi16(b, u);
  r = _mm_adds_epi16(r, r);
  g = _mm_adds_epi16(g, g);
  b = _mm_adds_epi16(b, b);
  // The channel bytes are the high bytes with the top bit flipped: red's moves low beside
  // green's, blue's moves low beside 255, and the flips are undone.
  const __m128i high = _mm_set1_epi16(static_cast<int16_t>(0xFF00));
  const __m128i rg = _mm_xor_si128(_mm_or_si128(_mm_srli_epi16(r, 8), _mm_and_si128(g, high)),
                                   _mm_set1_epi16(static_cast<int16_t>(0x8080)));
  const __m128i ba =
      _mm_xor_si128(_mm_srli_epi16(b, 8), _mm_set1_epi16(static_cast<int16_t>(0xFF80)));
  *lo = _mm_unpacklo_epi16(rg, ba);
  *hi = _mm_unpackhi_epi16(rg, ba);
}

// 16 source bytes (8 pixels) to 32 output bytes.
[[gnu::always_inline]] inline void fullStep(__m128i src, __m128i* lo, __m128i* hi) {
  const __m128i y = _mm_srli_epi16(src, 8);
  // Cb and Cr XOR 0x80 into the high bytes: even lanes U256, odd lanes V256.
  const __m128i chroma =
      _mm_slli_epi16(_mm_xor_si128(src, _mm_set1_epi8(static_cast<char>(0x80))), 8);
  // Each pair's U256 (or V256) into both of its lanes.
  const __m128i u = _mm_shufflehi_epi16(_mm_shufflelo_epi16(chroma, 0xA0), 0xA0);
  const __m128i v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(chroma, 0xF5), 0xF5);
  lanesToRgba(y, u, v, lo, hi);
}

// 32 source bytes (8 pairs, of which each gives its Y0 pixel) to 32 output bytes.
[[gnu::always_inline]] inline void halfStep(__m128i a, __m128i b, __m128i* lo, __m128i* hi) {
  // Flip Cb and Cr (bytes 0 and 2 of each pair) so that they read as signed U and V.
  const __m128i flip = _mm_set1_epi32(0x00800080);
  const __m128i fa = _mm_xor_si128(a, flip);
  const __m128i fb = _mm_xor_si128(b, flip);
  // Y0 (bits 8..15) down to the low byte.
  const __m128i y = _mm_packs_epi32(_mm_srli_epi32(_mm_slli_epi32(a, 16), 24),
                                    _mm_srli_epi32(_mm_slli_epi32(b, 16), 24));
  // Cb (bits 0..7) and Cr (bits 16..23) to the top and back down with their sign: U and V,
  // which the signed pack keeps, then into the high byte: U256 and V256.
  const __m128i u = _mm_slli_epi16(_mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(fa, 24), 24),
                                                   _mm_srai_epi32(_mm_slli_epi32(fb, 24), 24)),
                                   8);
  const __m128i v = _mm_slli_epi16(_mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(fa, 8), 24),
                                                   _mm_srai_epi32(_mm_slli_epi32(fb, 8), 24)),
                                   8);
  lanesToRgba(y, u, v, lo, hi);
}

void sse2Full(const uint8_t* src, uint8_t* dst, int outWidth) {
  const size_t width = static_cast<size_t>(outWidth);
  size_t x = 0;
  __m128i lo, hi;
  for (; x + 8 <= width; x += 8) {
    fullStep(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * x)), &lo, &hi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * x), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * x + 16), hi);
  }
  if (x < width) {
    const size_t n = width - x;
    alignas(16) uint8_t in[16] = {};
    alignas(16) uint8_t out[32];
    // An odd count ends on the Cr byte of the last pair.
    std::memcpy(in, src + 2 * x, 2 * n + (n & 1));
    fullStep(_mm_load_si128(reinterpret_cast<const __m128i*>(in)), &lo, &hi);
    _mm_store_si128(reinterpret_cast<__m128i*>(out), lo);
    _mm_store_si128(reinterpret_cast<__m128i*>(out + 16), hi);
    std::memcpy(dst + 4 * x, out, 4 * n);
  }
}

void sse2Half(const uint8_t* src, uint8_t* dst, int outWidth) {
  const size_t width = static_cast<size_t>(outWidth);
  size_t x = 0;
  __m128i lo, hi;
  // The last pair is never loaded whole (its Y1 may lie past the end), so the last
  // step always goes the careful way.
  for (; x + 8 < width; x += 8) {
    halfStep(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * x)),
             _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * x + 16)), &lo, &hi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * x), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * x + 16), hi);
  }
  if (x < width) {
    const size_t n = width - x;
    alignas(16) uint8_t in[32] = {};
    alignas(16) uint8_t out[32];
    // The last pair's Y1 is not needed.
    std::memcpy(in, src + 4 * x, 4 * n - 1);
    halfStep(_mm_load_si128(reinterpret_cast<const __m128i*>(in)),
             _mm_load_si128(reinterpret_cast<const __m128i*>(in + 16)), &lo, &hi);
    _mm_store_si128(reinterpret_cast<__m128i*>(out), lo);
    _mm_store_si128(reinterpret_cast<__m128i*>(out + 16), hi);
    std::memcpy(dst + 4 * x, out, 4 * n);
  }
}

}  // namespace

const RgbaRows kSse2RgbaRows = {sse2Full, sse2Half};

}  // namespace cardbridge
