// The shared picture file of the shared-memory path, as a host makes it
// (wire::createPictureFile: `count` frames, sealed against shrinking, growing and further
// seals; slots laid out as wire/picture_file_format.h says). The writer maps it read-write
// and writes pictures straight into the slots.
//
// Promises: the descriptor is close-on-exec here (the child launcher hands it down on
// purpose). map() makes every page of every slot once (the slots hold a pattern, not
// zeroes), so a run starts from memory that exists. Ends the program on any system error.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wire/picture_file_format.h"

namespace bench {

class PictureSlots {
 public:
  PictureSlots(size_t frameBytes, uint32_t count);
  ~PictureSlots();
  PictureSlots(const PictureSlots&) = delete;
  PictureSlots& operator=(const PictureSlots&) = delete;

  int fd() const { return fd_; }
  uint32_t count() const { return count_; }
  size_t frameBytes() const { return frameBytes_; }

  void map();
  uint8_t* slot(uint32_t index) const { return base_ + wire::slotOffset(index, frameBytes_); }

 private:
  const size_t frameBytes_;
  const uint32_t count_;
  int fd_ = -1;
  uint8_t* base_ = nullptr;
};

}  // namespace bench
