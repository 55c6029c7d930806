// The decision behind x86Runs on the side that reads the processor itself
// (x86_features_cpuid.cpp): from what CPUID, XCR0 and the system said to whether a kernel's
// instruction set may run. Pure, so that every combination can be tried on any machine.
//
// Promises: an instruction set is chosen only when the processor has it and its registers
// are saved on a thread switch: XCR0 says so, or, for AVX-512, the system says it turns
// that state on at first use (XCR0 does not show it before then).
#pragma once

#include <cstdint>
#include <optional>

#include "cardbridge/convert/x86_features.h"

namespace cardbridge {

struct X86Facts {
  uint32_t leaf1Ecx = 0;  // CPUID leaf 1
  uint32_t leaf1Edx = 0;
  bool hasLeaf7 = false;
  uint32_t leaf7Ebx = 0;  // CPUID leaf 7, subleaf 0
  uint64_t xcr0 = 0;      // XGETBV(0); read only when leaf 1 says the system uses it
  // The system's own answer for AVX-512 (F and BW) where it enables that state lazily;
  // empty where it cannot be asked, and XCR0 alone decides.
  std::optional<bool> systemAvx512;
};

bool x86Chooses(X86Feature feature, const X86Facts& facts);

}  // namespace cardbridge
