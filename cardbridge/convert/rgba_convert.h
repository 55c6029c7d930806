// Turns a captured 8-bit YUV 4:2:2 picture ('2vuy') into the 8-bit RGBA picture that a
// CaptureVideo packet carries, at full size or halved.
//
// Source: each pair of pixels is the four bytes Cb, Y0, Cr, Y1; row r starts r x rowBytes
// bytes in, and rowBytes may be larger than the row. Output: (width / step) x
// (height / step) pixels (integer division), rows packed, each pixel the bytes R, G, B, 255.
// Output pixel (x, y) is the one source pixel (step x, step y), never an average; its Y is
// Y0 or Y1 of its pair, U = Cb - 128, V = Cr - 128, and in 32-bit integers with an
// arithmetic shift (the BT.709 limited-to-full-range equations in 8.8 fixed point):
//   red   = (298 Y + 459 V - 4640) >> 8
//   green = (298 Y - 55 U - 136 V - 4640) >> 8
//   blue  = (298 Y + 541 U - 4640) >> 8
// each clamped to 0..255.
//
// Promises:
// - Every kernel gives exactly the bytes of the plain reference, for every input.
// - The source is read only inside its first convert2vuySourceBytes() bytes (nothing past
//   the last byte that a converted pixel needs, so a picture may end at the end of a
//   mapping), and exactly the output bytes are written.
// - No allocation, no lock, integer arithmetic only; any thread may convert at any time.
//
// Kernels: a plain reference, and on x86-64 SSE2, AVX2 and AVX-512 (AVX-512BW) versions.
// The best one that the processor runs is chosen once, on the first use. A mask of allowed
// kernels (as libyuv masks processor features) lets tests and benchmarks run each of them
// on one machine; the capture path never sets it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cardbridge {

// The conversion kernels, slowest first.
enum class RgbaKernel : int { Reference = 0, Sse2 = 1, Avx2 = 2, Avx512 = 3 };

constexpr int kRgbaKernelCount = 4;

// One bit per kernel for setRgbaKernelMask. The reference needs no bit: it is the fallback.
constexpr unsigned rgbaKernelBit(RgbaKernel kernel) {
  return 1u << static_cast<int>(kernel);
}
constexpr unsigned kAllRgbaKernels = (1u << kRgbaKernelCount) - 1;

// Converts the picture as described above into `dst`, which must hold
// convert2vuyRgbaBytes(width, height, step) bytes.
// Returns false, touching nothing, when the arguments describe no picture: `step` other
// than 1 or 2, a negative size, rowBytes smaller than the bytes one row's converted pixels
// occupy (convert2vuySourceBytes of a single row), or a null pointer for a picture that is
// not empty. An empty output (width / step or height / step is 0) converts nothing and
// returns true.
bool convert2vuyToRgba(const uint8_t* src, long rowBytes, int width, int height, int step,
                       uint8_t* dst);

// Bytes of the converted picture: (width / step) x (height / step) x 4. 0 for arguments
// that convert2vuyToRgba refuses, and when the output is empty.
size_t convert2vuyRgbaBytes(int width, int height, int step);

// How far into `src` convert2vuyToRgba reads: up to and including the Cr byte of the last
// converted pixel of the last converted row. 0 when the output is empty or the arguments
// are refused.
size_t convert2vuySourceBytes(long rowBytes, int width, int height, int step);

// The kernel that convert2vuyToRgba uses now.
RgbaKernel chosenRgbaKernel();

// Allows only the kernels whose bits are set in `mask` (kAllRgbaKernels at start) and
// re-chooses at once: the best allowed kernel that this build and processor run, else the
// reference. Returns the kernel now chosen. Meant for tests and benchmarks; calls that run
// at the same time as it finish with either kernel.
RgbaKernel setRgbaKernelMask(unsigned mask);

// Whether this build has the kernel and this processor runs it. The reference always.
bool rgbaKernelSupported(RgbaKernel kernel);

// "reference", "sse2", "avx2" or "avx512".
const char* rgbaKernelName(RgbaKernel kernel);

}  // namespace cardbridge
