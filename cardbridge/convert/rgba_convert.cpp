// The one entry of the conversion: checks the picture's description, picks the kernel once
// and walks the output rows.
#include "cardbridge/convert/rgba_convert.h"

#include <atomic>

#include "cardbridge/convert/rgba_convert_rows.h"
#include "cardbridge/convert/x86_features.h"

namespace cardbridge {

namespace {

std::atomic<unsigned> gAllowedKernels{kAllRgbaKernels};
// The chosen kernel's index; -1 until the first use.
std::atomic<int> gChosenKernel{-1};

// Without x86-64 the vector cases are not compiled, so every kernel value falls to the reference
// rows and no table is named that the build lacks.
const RgbaRows& rowsOf(RgbaKernel kernel) {
  switch (kernel) {
#if defined(__x86_64__)
    case RgbaKernel::Sse2:
      return kSse2RgbaRows;
    case RgbaKernel::Avx2:
      return kAvx2RgbaRows;
    case RgbaKernel::Avx512:
      return kAvx512RgbaRows;
#endif
    default:
      return kReferenceRgbaRows;
  }
}

// Walks from the highest enum value down, so the enum's order is the order of preference. With
// mask 0b0011 the two AVX kernels are passed over and SSE2 is taken if the processor runs it. The
// loop stops before 0, so mask 0 still yields the reference.
RgbaKernel pick(unsigned allowed) {
  for (int k = kRgbaKernelCount - 1; k > 0; --k) {
    const auto kernel = static_cast<RgbaKernel>(k);
    if ((allowed & rgbaKernelBit(kernel)) && rgbaKernelSupported(kernel)) return kernel;
  }
  return RgbaKernel::Reference;
}

// Source bytes that one row function call reads (see rgba_convert_rows.h).
size_t rowSourceBytes(int outWidth, int step) {
  const size_t w = static_cast<size_t>(outWidth);
  // At full size an odd row ends on a Y0 whose Cr is the byte after it: 3 pixels need 6 + 1 = 7
  // bytes. Halved, each pixel uses one pair and the last Y1 is left out: 3 pixels need 11. The
  // width must not be 0, or the halved form wraps.
  return step == 1 ? 2 * w + (w & 1) : 4 * w - 1;
}

// Output size, or false when the arguments describe no picture.
bool outputSize(int width, int height, int step, int* w, int* h) {
  if ((step != 1 && step != 2) || width < 0 || height < 0) return false;
  *w = width / step;
  *h = height / step;
  return true;
}

}  // namespace

bool rgbaKernelSupported(RgbaKernel kernel) {
  switch (kernel) {
    case RgbaKernel::Reference:
      return true;
#if defined(__x86_64__)
    case RgbaKernel::Sse2:
      return x86Runs(X86Feature::Sse2);
    case RgbaKernel::Avx2:
      return x86Runs(X86Feature::Avx2);
    case RgbaKernel::Avx512:
      // The kernel works in 16-bit lanes, which need the BW extension; AVX-512F alone is not
      // enough.
      return x86Runs(X86Feature::Avx512bw);
#endif
    default:
      return false;
  }
}

const char* rgbaKernelName(RgbaKernel kernel) {
  switch (kernel) {
    case RgbaKernel::Reference:
      return "reference";
    case RgbaKernel::Sse2:
      return "sse2";
    case RgbaKernel::Avx2:
      return "avx2";
    case RgbaKernel::Avx512:
      return "avx512";
  }
  return "unknown";
}

RgbaKernel chosenRgbaKernel() {
  int chosen = gChosenKernel.load(std::memory_order_acquire);
  if (chosen < 0) {
    // Two first calls at once both pick, and pick the same.
    chosen = static_cast<int>(pick(gAllowedKernels.load(std::memory_order_acquire)));
    gChosenKernel.store(chosen, std::memory_order_release);
  }
  return static_cast<RgbaKernel>(chosen);
}

RgbaKernel setRgbaKernelMask(unsigned mask) {
  gAllowedKernels.store(mask, std::memory_order_release);
  const RgbaKernel chosen = pick(mask);
  gChosenKernel.store(static_cast<int>(chosen), std::memory_order_release);
  return chosen;
}

size_t convert2vuyRgbaBytes(int width, int height, int step) {
  int w = 0, h = 0;
  if (!outputSize(width, height, step, &w, &h)) return 0;
  // Widened before multiplying, since the product can exceed an int.
  return static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
}

// For example, 5 x 4 at step 2 with rowBytes 16 gives 2 x 2 output: the last row starts at 32 and
// spans 7 bytes, so 39.
size_t convert2vuySourceBytes(long rowBytes, int width, int height, int step) {
  int w = 0, h = 0;
  if (!outputSize(width, height, step, &w, &h) || w == 0 || h == 0) return 0;
  const size_t rowSpan = rowSourceBytes(w, step);
  // The sign is tested first because a negative stride would turn into a huge size_t and pass.
  if (rowBytes < 0 || static_cast<size_t>(rowBytes) < rowSpan) return 0;
  // The last converted row is source row step (h - 1).
  size_t lastRowStart = 0;
  if (__builtin_mul_overflow(static_cast<size_t>(step) * static_cast<size_t>(h - 1),
                             static_cast<size_t>(rowBytes), &lastRowStart)) {
    return 0;
  }
  size_t total = 0;
  if (__builtin_add_overflow(lastRowStart, rowSpan, &total)) return 0;
  return total;
}

bool convert2vuyToRgba(const uint8_t* src, long rowBytes, int width, int height, int step,
                       uint8_t* dst) {
  int w = 0, h = 0;
  if (!outputSize(width, height, step, &w, &h)) return false;
  if (w == 0 || h == 0) return true;
  // Empty pictures have already returned, so 0 here can only mean refusal.
  if (src == nullptr || dst == nullptr ||
      convert2vuySourceBytes(rowBytes, width, height, step) == 0) {
    return false;
  }
  // Looked up once per picture, so a mask change midway cannot mix kernels between its rows.
  const RgbaRows& rows = rowsOf(chosenRgbaKernel());
  const RgbaRowFn row = step == 1 ? rows.full : rows.half;
  const size_t srcStep = static_cast<size_t>(rowBytes) * static_cast<size_t>(step);
  const size_t dstStep = static_cast<size_t>(w) * 4;
  for (int y = 0; y < h; ++y) {
    row(src + static_cast<size_t>(y) * srcStep, dst + static_cast<size_t>(y) * dstStep, w);
  }
  return true;
}

}  // namespace cardbridge
