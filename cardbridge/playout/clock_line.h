// The clock line of --run --sync: what the host learns of the card's clock, so that it can
// pace itself by the card instead of its own clock:
//   {"state":"clock","ppm":P,"reference":R,"silence":S,"cut":C,"unshown":N}
// P the card's rate against the host's monotonic clock in parts per million, one decimal,
// positive when the card runs fast; R "locked", "unlocked" or "none" (no reference input);
// S and C the sample frames of silence put in and of sound cut by corrections since the
// start; N the pictures the host sent that no frame showed.
//
// Promises: the first line comes once the card's clock is measured (settled), then again
// whenever it moves (the rate by kClockLineStepTenths or more since the line before, or any
// other value changes), at most once per watchdog tick (a second), and at least every
// kClockLineMaxGapMs even when nothing moved. Pure: the watchdog hands in
// what the player measured and writes what comes back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cardbridge {

inline constexpr int64_t kClockLineMaxGapMs = 10000;
// A rate this much (tenths of a ppm) from the last one written is news; the measurement's
// own noise below it is not.
inline constexpr int64_t kClockLineStepTenths = 5;

enum class Reference { None, Unlocked, Locked };

struct ClockReading {
  bool settled = false;
  int64_t ppmTenths = 0;  // the rate in tenths of a ppm, rounded
  Reference reference = Reference::None;
  int64_t silence = 0, cut = 0;
  uint64_t unshown = 0;
  bool operator==(const ClockReading&) const = default;
};

std::string clockLine(const ClockReading& reading);

// The reference input as BMDReferenceStatus bits say (locked 1 << 1, not supported
// 1 << 0), or none when the card would not say.
Reference referenceOf(std::optional<uint32_t> status);

class ClockLines {
 public:
  // At watchdog tick `nowMs`: the line to write now, if one is due.
  std::optional<std::string> due(const ClockReading& reading, int64_t nowMs);

 private:
  std::optional<ClockReading> last_;
  int64_t lastMs_ = 0;
};

}  // namespace cardbridge
