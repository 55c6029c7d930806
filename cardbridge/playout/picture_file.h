// The shared-memory picture file a host may hand --run (--picture-fd): a sealed memfd that
// holds a ring of picture slots, each exactly one frame of the playout mode, laid out as
// wire/picture_file_format.h says. The host writes pictures into slots and names them in
// PlaySlot packets; the card's frames show the slots where they are.
//
// Promises: a file is mapped only after it has been checked: it can carry seals and is
// sealed against shrinking, so no other process can cut the mapping short under us
// (picture_file_seals.h; on macOS, which has no seals, every file is refused), and it
// holds a usable slot count (wire::usableSlotCount: at least one whole picture, at most
// wire::kMaxPictureSlots). The mapping is read-only
// and shared, so a host that writes into a slot early changes a picture and nothing else.
// The mapping lasts as long as the last reference to the PictureFile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "wire/picture_file_format.h"

namespace cardbridge {

class PictureFile {
 public:
  // Checks and maps the file on `fd` for pictures of `frameBytes` bytes. Null on failure,
  // with `*refusal` set to the status line that says why. The descriptor is left open.
  static std::shared_ptr<const PictureFile> open(int fd, uint64_t frameBytes,
                                                 std::string_view* refusal);

  ~PictureFile();
  PictureFile(const PictureFile&) = delete;
  PictureFile& operator=(const PictureFile&) = delete;

  uint32_t slots() const { return slots_; }
  uint64_t frameBytes() const { return frameBytes_; }
  // The first byte of slot `slot`, which must be below slots().
  const uint8_t* slot(uint32_t slot) const { return base_ + wire::slotOffset(slot, frameBytes_); }

 private:
  PictureFile(const uint8_t* base, size_t mapped, uint32_t slots, uint64_t frameBytes)
      : base_(base), mapped_(mapped), slots_(slots), frameBytes_(frameBytes) {}

  const uint8_t* base_;
  size_t mapped_;
  uint32_t slots_;
  uint64_t frameBytes_;
};

}  // namespace cardbridge
