// The decision from CPUID, XCR0 and the system's answer to the chosen instruction sets, over
// the combinations a Mac or a Linux machine can present.
#include "cardbridge/convert/x86_features_choice.h"

#include <gtest/gtest.h>

#include <optional>

namespace cardbridge {

namespace {

constexpr uint32_t kLeaf1Edx = 1u << 26;                        // SSE2
constexpr uint32_t kLeaf1Ecx = (1u << 27) | (1u << 28);         // OSXSAVE, AVX
constexpr uint32_t kAvx2 = 1u << 5;
constexpr uint32_t kAvx512 = (1u << 16) | (1u << 30);           // F, BW
constexpr uint64_t kXcrAvx = 0x7;                               // x87, SSE, AVX
constexpr uint64_t kXcrAvx512 = 0xe7;                           // and the AVX-512 state

X86Facts facts(uint32_t leaf7Ebx, uint64_t xcr0, std::optional<bool> system) {
  X86Facts f;
  f.leaf1Ecx = kLeaf1Ecx;
  f.leaf1Edx = kLeaf1Edx;
  f.hasLeaf7 = true;
  f.leaf7Ebx = leaf7Ebx;
  f.xcr0 = xcr0;
  f.systemAvx512 = system;
  return f;
}

struct Case {
  const char* what;
  X86Facts facts;
  bool sse2, avx2, avx512;
};

TEST(X86FeaturesChoiceTest, ChoosesWhatRunsAndIsSaved) {
  X86Facts noOsxsave = facts(kAvx2 | kAvx512, kXcrAvx512, std::nullopt);
  noOsxsave.leaf1Ecx &= ~(1u << 27);
  X86Facts noLeaf7 = facts(kAvx2 | kAvx512, kXcrAvx512, std::nullopt);
  noLeaf7.hasLeaf7 = false;
  X86Facts noSse2 = facts(0, 0, std::nullopt);
  noSse2.leaf1Edx = 0;
  const Case cases[] = {
      // A Mac with AVX-512 before the first use: XCR0 shows only AVX, the system says yes.
      {"mac, lazy state, system yes", facts(kAvx2 | kAvx512, kXcrAvx, true), true, true, true},
      // The same Mac after a thread used it.
      {"mac, state on, system yes", facts(kAvx2 | kAvx512, kXcrAvx512, true), true, true, true},
      // The system is believed when it says no, whatever XCR0 shows.
      {"system no", facts(kAvx2 | kAvx512, kXcrAvx512, false), true, true, false},
      {"system yes, no cpuid bits", facts(kAvx2, kXcrAvx, true), true, true, false},
      {"system yes, AVX state off", facts(kAvx2 | kAvx512, 0x3, true), true, false, false},
      // No answer from the system: XCR0 alone, as Linux shows every state it enables.
      {"no answer, state on", facts(kAvx2 | kAvx512, kXcrAvx512, std::nullopt), true, true,
       true},
      {"no answer, state off", facts(kAvx2 | kAvx512, kXcrAvx, std::nullopt), true, true,
       false},
      {"only F of AVX-512", facts(kAvx2 | (1u << 16), kXcrAvx512, true), true, true, false},
      {"only BW of AVX-512", facts(kAvx2 | (1u << 30), kXcrAvx512, true), true, true, false},
      {"AVX2 without its state", facts(kAvx2, 0x3, std::nullopt), true, false, false},
      {"no AVX2", facts(0, kXcrAvx, std::nullopt), true, false, false},
      {"no OSXSAVE", noOsxsave, true, false, false},
      {"no leaf 7", noLeaf7, true, false, false},
      {"no SSE2", noSse2, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(x86Chooses(X86Feature::Sse2, c.facts), c.sse2);
    EXPECT_EQ(x86Chooses(X86Feature::Avx2, c.facts), c.avx2);
    EXPECT_EQ(x86Chooses(X86Feature::Avx512bw, c.facts), c.avx512);
  }
}

}  // namespace

}  // namespace cardbridge
