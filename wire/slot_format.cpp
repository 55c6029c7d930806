/*
 * Converts slot numbers to and from a four-byte payload and a one-line JSON text. The line is
 * matched as fixed text, not parsed as JSON, and writer and reader share the same head and tail
 * constants.
 */
#include "wire/slot_format.h"

namespace wire {

namespace {

constexpr std::string_view kFreeHead = "{\"state\":\"free\",\"slot\":";
constexpr std::string_view kFreeTail = "}";

}  // namespace

std::array<uint8_t, kPlaySlotBytes> encodePlaySlot(uint32_t slot) {
  return {static_cast<uint8_t>(slot), static_cast<uint8_t>(slot >> 8),
          static_cast<uint8_t>(slot >> 16), static_cast<uint8_t>(slot >> 24)};
}

std::optional<uint32_t> decodePlaySlot(std::span<const uint8_t> payload) {
  if (payload.size() != kPlaySlotBytes) return std::nullopt;
  // Each byte is widened before shifting; as a promoted int, a top byte of 0x80 or more would
  // reach the sign bit.
  return static_cast<uint32_t>(payload[0]) | static_cast<uint32_t>(payload[1]) << 8 |
         static_cast<uint32_t>(payload[2]) << 16 | static_cast<uint32_t>(payload[3]) << 24;
}

std::string freeLine(uint32_t slot) {
  std::string line(kFreeHead);
  line += std::to_string(slot);
  line += kFreeTail;
  return line;
}

std::optional<uint32_t> freeSlotOf(std::string_view line) {
  // Requiring at least one character between head and tail keeps an empty number from being read
  // as slot 0.
  if (line.size() <= kFreeHead.size() + kFreeTail.size() || !line.starts_with(kFreeHead) ||
      !line.ends_with(kFreeTail)) {
    return std::nullopt;
  }
  const std::string_view digits =
      line.substr(kFreeHead.size(), line.size() - kFreeHead.size() - kFreeTail.size());
  // UINT32_MAX has ten digits; "0" is the only number that starts with one.
  if (digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
  // Ten digits reach at most 9999999999, which 64 bits hold, so 4294967296 arrives intact and is
  // rejected below instead of wrapping to 0.
  uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(value);
}

}  // namespace wire
