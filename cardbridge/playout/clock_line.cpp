/*
 * Formats the card's clock reading as a JSON status line and decides when one is due.
 * ClockLines::due holds back unsettled readings and compares the others with the last one written.
 * referenceOf turns the card's status bits into the reference the line names.
 */
#include "cardbridge/playout/clock_line.h"

#include <cstdlib>

namespace cardbridge {

namespace {

const char* referenceText(Reference r) {
  switch (r) {
    case Reference::Locked: return "locked";
    case Reference::Unlocked: return "unlocked";
    case Reference::None: break;
  }
  return "none";
}

// Tenths of a ppm as a decimal with one digit after the point ("-0.3", "12.0").
std::string tenthsText(int64_t tenths) {
  // Negating as unsigned keeps the lowest int64_t from overflowing; the sign is written
  // separately, so -3 still gives "-0.3".
  const uint64_t magnitude = tenths < 0 ? 0 - static_cast<uint64_t>(tenths) : static_cast<uint64_t>(tenths);
  std::string text = tenths < 0 ? "-" : "";
  text += std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10);
  return text;
}

}  // namespace

std::string clockLine(const ClockReading& r) {
  return "{\"state\":\"clock\",\"ppm\":" + tenthsText(r.ppmTenths) + ",\"reference\":\"" +
         referenceText(r.reference) + "\",\"silence\":" + std::to_string(r.silence) +
         ",\"cut\":" + std::to_string(r.cut) + ",\"unshown\":" + std::to_string(r.unshown) + "}";
}

Reference referenceOf(std::optional<uint32_t> status) {
  constexpr uint32_t kNotSupported = 1u << 0;
  constexpr uint32_t kLocked = 1u << 1;
  if (!status || (*status & kNotSupported) != 0) return Reference::None;
  return (*status & kLocked) != 0 ? Reference::Locked : Reference::Unlocked;
}

std::optional<std::string> ClockLines::due(const ClockReading& reading, int64_t nowMs) {
  if (!reading.settled) return std::nullopt;
  if (last_ && nowMs - lastMs_ < kClockLineMaxGapMs) {
    // With the last rate copied in, the comparison sees only the other fields: from 12 tenths, 16
    // alone stays quiet and 17 is written.
    ClockReading same = reading;
    same.ppmTenths = last_->ppmTenths;
    const bool moved = std::llabs(reading.ppmTenths - last_->ppmTenths) >= kClockLineStepTenths;
    if (!moved && same == *last_) return std::nullopt;
  }
  // Updated only when a line is written, so slow drift adds up until it counts as a step.
  last_ = reading;
  lastMs_ = nowMs;
  return clockLine(reading);
}

}  // namespace cardbridge
