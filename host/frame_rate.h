// A picture rate as an exact fraction, and the sound that belongs to each picture.
//
// Promises: `SoundSchedule` hands out, picture after picture, the number of 48 kHz sample
// frames that fall inside that picture's duration, with exact integer accounting: after n
// pictures it has handed out exactly floor(n x 48000 x den / num) sample frames, so the
// sound never drifts from the pictures however long the stream runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace host {

inline constexpr uint32_t kSoundRate = 48000;

// Largest numerator and denominator accepted, so the accounting below stays within
// 64 bits with room to spare.
inline constexpr uint64_t kMaxRateTerm = 1000000;

struct FrameRate {
  uint64_t num = 0;  // pictures ...
  uint64_t den = 1;  // ... per this many seconds
};

// "30000/1001", "25/1" or "25". Both terms whole numbers from 1 to kMaxRateTerm.
std::optional<FrameRate> parseFrameRate(std::string_view text);

class SoundSchedule {
 public:
  explicit SoundSchedule(FrameRate rate) : rate_(rate) {}

  // Sample frames for the next picture.
  uint64_t next() {
    owed_ += kSoundRate * rate_.den;
    const uint64_t whole = owed_ / rate_.num;
    owed_ -= whole * rate_.num;
    return whole;
  }

 private:
  FrameRate rate_;
  uint64_t owed_ = 0;  // sample frames x num not yet handed out, always below num
};

// When picture `index` (from 0) is due, in nanoseconds from the first one.
uint64_t pictureDueNs(FrameRate rate, uint64_t index);

}  // namespace host
