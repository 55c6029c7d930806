// Whether this x86-64 processor, with the system's support for its registers, runs the
// instruction sets the vector kernels are built for. Two sides, the build picks one:
// x86_features_builtin.cpp asks the compiler's __builtin_cpu_supports (Linux), and
// x86_features_cpuid.cpp reads CPUID and XGETBV itself and asks the system about AVX-512
// (macOS: the cross-build's runtime library has no table for the builtin, and macOS turns
// the AVX-512 state on only at first use, so XCR0 alone would never show it).
//
// Promises: true only when the instructions run and the system saves their registers.
// Any thread may call; answers do not change during a run.
#pragma once

namespace cardbridge {

enum class X86Feature { Sse2, Avx2, Avx512bw };

bool x86Runs(X86Feature feature);

}  // namespace cardbridge
