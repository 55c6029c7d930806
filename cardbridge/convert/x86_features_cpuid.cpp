#include <cpuid.h>

#include <cstdint>

#include "cardbridge/convert/x86_features.h"

namespace cardbridge {

namespace {

// XCR0 bits: SSE and AVX state (1, 2); AVX-512 opmask, upper halves of ZMM0-15, ZMM16-31
// (5, 6, 7).
constexpr uint64_t kAvxState = 0x6;
constexpr uint64_t kAvx512State = 0xe6;

uint64_t savedState() {
  uint32_t low = 0, high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (uint64_t{high} << 32) | low;
}

}  // namespace

bool x86Runs(X86Feature feature) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool sse2 = d & (1u << 26);
  if (feature == X86Feature::Sse2) return sse2;
  const bool osxsave = c & (1u << 27), avx = c & (1u << 28);
  if (!osxsave || !avx) return false;
  const uint64_t state = savedState();
  unsigned a7 = 0, b7 = 0, c7 = 0, d7 = 0;
  if (!__get_cpuid_count(7, 0, &a7, &b7, &c7, &d7)) return false;
  const bool avx2 = b7 & (1u << 5);
  if (feature == X86Feature::Avx2) return avx2 && (state & kAvxState) == kAvxState;
  const bool avx512f = b7 & (1u << 16), avx512bw = b7 & (1u << 30);
  return avx512f && avx512bw && (state & kAvx512State) == kAvx512State;
}

}  // namespace cardbridge
