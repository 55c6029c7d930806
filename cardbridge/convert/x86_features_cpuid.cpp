// Reads CPUID and XGETBV and asks the system about AVX-512; x86_features_choice.cpp
// decides.
#include <cpuid.h>

#include <cstdint>

#include "cardbridge/convert/x86_avx512_system.h"
#include "cardbridge/convert/x86_features.h"
#include "cardbridge/convert/x86_features_choice.h"

namespace cardbridge {

namespace {

constexpr unsigned kOsxsave = 1u << 27;  // leaf 1 ECX: XGETBV may be executed

uint64_t savedState() {
  uint32_t low = 0, high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (uint64_t{high} << 32) | low;
}

X86Facts readFacts() {
  X86Facts facts;
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return facts;
  facts.leaf1Ecx = c;
  facts.leaf1Edx = d;
  if (c & kOsxsave) facts.xcr0 = savedState();
  unsigned a7 = 0, b7 = 0, c7 = 0, d7 = 0;
  facts.hasLeaf7 = __get_cpuid_count(7, 0, &a7, &b7, &c7, &d7) != 0;
  facts.leaf7Ebx = b7;
  facts.systemAvx512 = systemRunsAvx512();
  return facts;
}

}  // namespace

bool x86Runs(X86Feature feature) {
  // Read once: the answers do not change during a run.
  static const X86Facts facts = readFacts();
  return x86Chooses(feature, facts);
}

}  // namespace cardbridge
