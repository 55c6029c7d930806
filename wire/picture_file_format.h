// The shape of the shared picture file a host hands `cardbridge --run --picture-fd`: a ring
// of slots, each exactly one frame of the playout mode (width x height x 4 bytes), slot i
// at byte i x frame bytes. The bridge learns the slot count from the file's size alone.
//
// Promises: slotsIn is the count the bridge takes from a file of a given size (whole
// frames only; bytes after the last whole one are never read). A file is usable when
// that count is from kMinPictureSlots to kMaxPictureSlots; the bridge refuses any other,
// and a host sizes its file with pictureFileBytes for a count in that range.
#pragma once

#include <cstdint>

namespace wire {

inline constexpr uint32_t kMinPictureSlots = 1;
inline constexpr uint32_t kMaxPictureSlots = 1024;

// Whole frames of `frameBytes` in a file of `fileBytes`; 0 when the frame is empty.
constexpr uint64_t slotsIn(uint64_t fileBytes, uint64_t frameBytes) {
  return frameBytes == 0 ? 0 : fileBytes / frameBytes;
}

constexpr bool usableSlotCount(uint64_t slots) {
  return slots >= kMinPictureSlots && slots <= kMaxPictureSlots;
}

// Where slot `slot` starts, and the size of a file of `slots` slots.
constexpr uint64_t slotOffset(uint32_t slot, uint64_t frameBytes) {
  return uint64_t{slot} * frameBytes;
}
constexpr uint64_t pictureFileBytes(uint64_t frameBytes, uint32_t slots) {
  return uint64_t{slots} * frameBytes;
}

}  // namespace wire
