// The two messages of the shared picture file's slots: the PlaySlot payload a host sends to
// name a slot, and the status line the bridge writes when a slot is free again.
//
//   PlaySlot payload (kPlaySlotBytes = 4): the slot number, unsigned 32-bit little-endian.
//   Free line: exactly {"state":"free","slot":N}, N in plain decimal without leading zeros.
//
// Promises: encodePlaySlot and decodePlaySlot are inverses, and decodePlaySlot takes only a
// payload of exactly kPlaySlotBytes. freeSlotOf is the one reader of free lines: it takes
// exactly what freeLine writes for some slot and nothing else (no spaces, no sign, no
// leading zero, nothing beyond UINT32_MAX), so a line that only looks like one is never
// taken for one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace wire {

inline constexpr size_t kPlaySlotBytes = 4;

std::array<uint8_t, kPlaySlotBytes> encodePlaySlot(uint32_t slot);

// The slot a PlaySlot payload names, or nothing when it is not kPlaySlotBytes long.
std::optional<uint32_t> decodePlaySlot(std::span<const uint8_t> payload);

// The line (without a line break) that says `slot` is free.
std::string freeLine(uint32_t slot);

// The slot of a free line, or nothing for any other line (given without its line break).
std::optional<uint32_t> freeSlotOf(std::string_view line);

}  // namespace wire
