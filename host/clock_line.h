// The bridge's clock line read back: how fast the card's clock runs against the host's
// monotonic clock, as `cardbridge --run --sync` reports it once its estimate has settled
// and whenever it moves:
//
//   {"state":"clock","ppm":P,"reference":R,"silence":S,"cut":C,"unshown":N}
//
// Promises: parseClockLine takes one JSON object (given without its line break) whose
// members include those six, by key and in any order, with P a decimal number (a sign,
// digits, at most one point; no exponent) no further from 0 than kMaxClockPpm, R one of
// "locked", "unlocked" and "none", and S, C and N whole numbers; other members, whatever
// their values, are passed over. Anything else is no clock line, which a follower simply
// ignores. P is kept in parts per billion, rounded to the nearest.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// A card clock further off than this (10 %) is no card's: such a line is not followed.
inline constexpr int64_t kMaxClockPpm = 100000;

enum class ClockReference { Locked, Unlocked, None };

struct ClockLine {
  // The card's rate against the host's, less one, in parts per 10^9: positive when the
  // card runs fast, so its frames come more often than nominal.
  int64_t ppb = 0;
  ClockReference reference = ClockReference::None;
  uint64_t silence = 0;  // sample frames of silence the bridge inserted
  uint64_t cut = 0;      // sample frames it cut
  uint64_t unshown = 0;  // pictures never shown
};

std::optional<ClockLine> parseClockLine(std::string_view line);

// `ppb` as ppm with a sign and one decimal, as in the line: "+37.0", "-1000.4", "+0.0".
std::string ppmText(int64_t ppb);

}  // namespace host
