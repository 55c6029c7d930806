/*
 * Answers each feature query through the compiler's own processor check, keeping no state here.
 */
#include "cardbridge/convert/x86_features.h"

namespace cardbridge {

bool x86Runs(X86Feature feature) {
  // The builtin accepts only a string literal, so every feature needs its own call.
  switch (feature) {
    case X86Feature::Sse2:
      return __builtin_cpu_supports("sse2");
    case X86Feature::Avx2:
      return __builtin_cpu_supports("avx2");
    case X86Feature::Avx512bw:
      return __builtin_cpu_supports("avx512bw");
  }
  return false;
}

}  // namespace cardbridge
