// Pictures of `pack --slots` in the slots of the shared picture file (slot_file.h), sent to
// the bridge as PlaySlot packets that name the slot instead of carrying the picture.
//
// Promises: a slot is read into only while the bridge does not hold it: every slot is free
// at the start, a sent slot is held until the bridge's free line for it (wire/slot_format.h),
// and a free line for a slot that is not held is ignored. With every slot held or waiting to be
// sent there is no room; the wait ends when slots are freed, and room is known never to
// come once the bridge's status lines have ended with no slot free.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/packet_output.h"
#include "host/picture_slots.h"
#include "host/slot_file.h"

namespace host {

// Where the slots the bridge has let go of come from (status_relay.h).
class FreedSlots {
 public:
  virtual ~FreedSlots() = default;
  // The slots freed since the last call, in the order they were freed.
  virtual std::vector<uint32_t> take() = 0;
  // No more will come; what came before is all in take().
  virtual bool ended() const = 0;
  // Turns readable when slots were freed or the end came; woken() clears it.
  virtual int wakeFd() const = 0;
  virtual void woken() = 0;
};

class SharedPictures : public PictureSlots {
 public:
  SharedPictures(SlotFile& file, uint64_t frameBytes, FreedSlots& freed, PacketOutput& out);

  RoomWait roomWait() const override { return {freed_.wakeFd(), -1}; }
  void woken() override { freed_.woken(); }
  std::optional<std::string> neverRoom() override;

 private:
  bool send(uint32_t index, std::string* error) override;
  void collect() override;

  FreedSlots& freed_;
  PacketOutput& out_;
  std::vector<bool> held_;  // sent, and not freed by the bridge yet
};

}  // namespace host
