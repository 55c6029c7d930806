#include "cardbridge/convert/x86_features_choice.h"

namespace cardbridge {

namespace {

// CPUID bits.
constexpr uint32_t kSse2 = 1u << 26;      // leaf 1 EDX
constexpr uint32_t kOsxsave = 1u << 27;   // leaf 1 ECX: the system uses XSAVE, XGETBV works
constexpr uint32_t kAvx = 1u << 28;       // leaf 1 ECX
constexpr uint32_t kAvx2 = 1u << 5;       // leaf 7 EBX
constexpr uint32_t kAvx512f = 1u << 16;   // leaf 7 EBX
constexpr uint32_t kAvx512bw = 1u << 30;  // leaf 7 EBX

// XCR0 bits: SSE and AVX state (1, 2); AVX-512 opmask, upper halves of ZMM0-15, ZMM16-31
// (5, 6, 7).
constexpr uint64_t kAvxState = 0x6;
constexpr uint64_t kAvx512State = 0xe6;

bool has(uint64_t bits, uint64_t wanted) { return (bits & wanted) == wanted; }

}  // namespace

bool x86Chooses(X86Feature feature, const X86Facts& facts) {
  if (feature == X86Feature::Sse2) return has(facts.leaf1Edx, kSse2);
  if (!has(facts.leaf1Ecx, kOsxsave | kAvx) || !facts.hasLeaf7) return false;
  if (!has(facts.xcr0, kAvxState)) return false;
  if (feature == X86Feature::Avx2) return has(facts.leaf7Ebx, kAvx2);
  if (!has(facts.leaf7Ebx, kAvx512f | kAvx512bw)) return false;
  // A system that answers is believed either way: it knows whether it will save the state.
  if (facts.systemAvx512) return *facts.systemAvx512;
  return has(facts.xcr0, kAvx512State);
}

}  // namespace cardbridge
