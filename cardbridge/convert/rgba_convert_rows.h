// The row functions behind convert2vuyToRgba: one pair per kernel, all giving the same
// bytes. Only the conversion's own files include this.
//
// A row function converts `outWidth` (>= 1) output pixels of one output row.
// - full: output pixel x is source pixel x. Reads the source bytes
//   [0, 2 outWidth + (outWidth odd ? 1 : 0)): an odd row ends on the Cr byte of its last
//   pair, whose Y1 is not needed.
// - half: output pixel x is source pixel 2x, the Y0 of pair x. Reads [0, 4 outWidth - 1):
//   the last pair's Y1 is not needed.
// Both write exactly the 4 outWidth bytes of `dst`. The vector kernels are compiled with
// their own instruction-set flags and must be called only when the processor has them.
#pragma once

#include <cstdint>

namespace cardbridge {

using RgbaRowFn = void (*)(const uint8_t* src, uint8_t* dst, int outWidth);

struct RgbaRows {
  RgbaRowFn full;
  RgbaRowFn half;
};

extern const RgbaRows kReferenceRgbaRows;
#if defined(__x86_64__)
extern const RgbaRows kSse2RgbaRows;
extern const RgbaRows kAvx2RgbaRows;
extern const RgbaRows kAvx512RgbaRows;
#endif

}  // namespace cardbridge
