// How the vector kernels reach the reference's bytes in 16-bit lanes, and the constants
// they share. Constants only: the kernels are compiled with different instruction-set
// flags, so no function may be shared between them through a header.
//
// Each lane holds one output pixel's Y (0..255) and its pair's U256 = (Cb - 128) x 256 and
// V256 = (Cr - 128) x 256. Those are Cb and Cr with the top bit flipped, moved into the
// high byte, so a shuffle of the source bytes XOR 0x80 yields them directly.
//
// A channel is c = clamp(t >> 8) with t = 298 Y + C and C its chroma term (459 V - 4640,
// -55 U - 136 V - 4640 or 541 U - 4640). t reaches about +-130000, too wide for 16 bits.
// But floor(t / 256) = floor(T / 128) with T = floor(t / 2) = 149 Y + floor(C / 2), since
// 298 Y is even. Only T in 0..32767 gives an unclamped result, so the kernels compute
//   w = T - 16384, saturated to -32768..32767   (exact clamp: only the last add saturates)
//   d = w + w, saturated                        (T in 0..32767 fills the whole range)
// and the channel byte is the high byte of d with its top bit flipped: (d + 32768) >> 8.
// Saturation at either end gives 0 or 255, as the clamp does.
//
// The halves of C are exact with a signed multiply-high, mulhi(a, k) = floor(a k / 65536):
//   red:   floor(C / 2) = 256 V + mulhi(V256, -6784) - 2320    (floor(-26.5 V))
//   green: floor(C / 2) = mulhi(V256, -17408) + mulhi(U256, -7040) - 2320
//                                                             (-68 V, floor(-27.5 U))
//   blue:  floor(C / 2) = 256 U + mulhi(U256, 3712) - 2320     (floor(14.5 U))
// so with yk = 149 Y - 2320 - 16384 (in range -18704..19291), each channel is
//   w = saturate(yk + mulhi(...) + last term)
// where yk + mulhi stays within 16 bits and only the last add (V256, the green V term or
// U256) saturates. The exhaustive kernel test checks all 2^24 inputs.
#pragma once

#include <cstdint>

namespace cardbridge {

constexpr int16_t kLaneY = 149;         // 298 / 2
constexpr int16_t kLaneYBias = -18704;  // -4640 / 2 - 16384
constexpr int16_t kLaneRedV = -6784;    // -26.5 x 256
constexpr int16_t kLaneGreenU = -7040;  // -27.5 x 256
constexpr int16_t kLaneGreenV = -17408; // -68 x 256
constexpr int16_t kLaneBlueU = 3712;    // 14.5 x 256

}  // namespace cardbridge
