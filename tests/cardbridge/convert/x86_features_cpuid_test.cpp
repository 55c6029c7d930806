// The macOS side of the processor check (x86_features_cpuid.cpp), built for Linux: on Linux,
// which saves every register set it enables, it must agree with the compiler's builtin that
// the Linux side asks (the stand-in system gives no AVX-512 answer, so XCR0 decides).
#include <gtest/gtest.h>

#include "cardbridge/convert/x86_features.h"

namespace cardbridge {

namespace {

TEST(X86FeaturesCpuidTest, AgreesWithTheCompilersBuiltin) {
  EXPECT_EQ(x86Runs(X86Feature::Sse2), __builtin_cpu_supports("sse2") != 0);
  EXPECT_EQ(x86Runs(X86Feature::Avx2), __builtin_cpu_supports("avx2") != 0);
  EXPECT_EQ(x86Runs(X86Feature::Avx512bw), __builtin_cpu_supports("avx512bw") != 0);
}

}  // namespace

}  // namespace cardbridge
