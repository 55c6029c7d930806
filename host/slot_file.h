// The shared-memory picture file a host hands the bridge (`pack --slots`, the benchmark):
// `slots` picture slots laid out as wire/picture_file_format.h says, made and sealed by
// createPictureFile, and mapped here for writing.
//
// Promises: the file is made, sized, sealed and mapped (shared, for writing) before
// anyone else sees it; its descriptor is closed on exec, so only a child that is handed
// it on purpose (child_command.h) inherits it. The mapping and the descriptor last as
// long as the object.
//
// On macOS, which has no file seals, no file is made (the two sides of
// picture_file_create.h): the bridge would refuse it there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/picture_file_create.h"
#include "wire/picture_file_format.h"

namespace host {

class SlotFile {
 public:
  // Null on failure, with "cannot make the picture file: " and the system's reason in
  // `error` (kNoFileSeals on macOS).
  static std::unique_ptr<SlotFile> create(uint64_t frameBytes, uint32_t slots,
                                          std::string* error);
  ~SlotFile();
  SlotFile(const SlotFile&) = delete;
  SlotFile& operator=(const SlotFile&) = delete;

  int fd() const { return fd_; }
  uint32_t slots() const { return slots_; }
  uint64_t frameBytes() const { return frameBytes_; }
  uint8_t* memory() const { return memory_; }
  uint64_t bytes() const { return bytes_; }
  uint8_t* slot(uint32_t index) const { return memory_ + wire::slotOffset(index, frameBytes_); }

 private:
  SlotFile(int fd, uint8_t* memory, uint64_t bytes, uint64_t frameBytes, uint32_t slots)
      : fd_(fd), memory_(memory), bytes_(bytes), frameBytes_(frameBytes), slots_(slots) {}

  int fd_;
  uint8_t* memory_;
  uint64_t bytes_;
  uint64_t frameBytes_;
  uint32_t slots_;
};

}  // namespace host
