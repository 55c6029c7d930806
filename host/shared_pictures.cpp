/*
 * Keeps held_ in step with the bridge: send() sets a slot's flag, and collect() clears it and
 * releases the slot to PictureSlots.
 */
#include "host/shared_pictures.h"

#include "wire/packet_format.h"
#include "wire/slot_format.h"

namespace host {

SharedPictures::SharedPictures(SlotFile& file, uint64_t frameBytes, FreedSlots& freed,
                               PacketOutput& out)
    : PictureSlots(file.memory(), frameBytes, file.slots()),
      freed_(freed),
      out_(out),
      held_(file.slots(), false) {}

void SharedPictures::collect() {
  for (const uint32_t index : freed_.take()) {
    // The bound check comes first because held_ has just one entry per slot; a repeated free finds
    // its flag already cleared.
    if (index < held_.size() && held_[index]) {
      held_[index] = false;
      release(index);
    }
  }
}

std::optional<std::string> SharedPictures::neverRoom() {
  // Asked before looking, so that every slot freed before the end has been seen.
  const bool ended = freed_.ended();
  if (hasRoom() || !ended) return std::nullopt;
  return "the bridge's status lines ended with every picture slot in use";
}

bool SharedPictures::send(uint32_t index, std::string* error) {
  const auto slot = wire::encodePlaySlot(index);
  // A failed write returns before the slot is marked, so held_ names sent slots alone.
  if (!out_.writePacket(wire::kPlaySlot, slot.data(), slot.size(), error)) return false;
  held_[index] = true;
  return true;
}

}  // namespace host
