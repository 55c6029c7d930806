// Whole decimal numbers as the host tools take them on their command lines.
//
// Promises: digits only (no sign, no spaces), at most 19 of them so that the value cannot
// overflow, and within the caller's bounds; anything else is no number.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace host {

std::optional<uint64_t> parseWhole(std::string_view text, uint64_t low, uint64_t high);

}  // namespace host
