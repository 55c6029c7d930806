// Whether this x86-64 processor, with the system's support for its registers, runs the
// instruction sets the vector kernels are built for. Two sides, the build picks one:
// x86_features_builtin.cpp asks the compiler's __builtin_cpu_supports (Linux), and
// x86_features_cpuid.cpp reads CPUID and XGETBV itself (macOS: the cross-build's runtime
// library has no table for the builtin, and a Mac build needs none).
//
// Promises: true only when the instructions run and the system saves their registers
// (XCR0) right now. macOS is said to enable the AVX-512 registers only on their first use
// and not to show them in XCR0 before: that is not confirmed by any source we have, so
// the cpuid side trusts XCR0 alone and may pass over AVX-512 there, never run it unsaved.
// Any thread may call; answers do not change during a run.
#pragma once

namespace cardbridge {

enum class X86Feature { Sse2, Avx2, Avx512bw };

bool x86Runs(X86Feature feature);

}  // namespace cardbridge
