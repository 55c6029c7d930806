#include "host/whole_number.h"

namespace host {

std::optional<uint64_t> parseWhole(std::string_view text, uint64_t low, uint64_t high) {
  // Nineteen nines stay below 10^19, and uint64_t reaches about 1.8 x 10^19.
  if (text.empty() || text.size() > 19) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  // Both bounds are themselves accepted.
  if (value < low || value > high) return std::nullopt;
  return value;
}

}  // namespace host
