// The shared-memory picture file that `pack --slots` hands the bridge: `slots` picture
// slots laid out as wire/picture_file_format.h says, made and sealed by
// wire::createPictureFile, and mapped here for writing.
//
// Promises: the file is made, sized, sealed and mapped (shared, for writing) before
// anyone else sees it; its descriptor is closed on exec, so only a child that is handed
// it on purpose (child_command.h) inherits it. The mapping and the descriptor last as
// long as the object.
//
// On macOS, which has no file seals, no file is made (the two sides of
// wire/picture_file_create.h): the bridge would refuse it there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wire/picture_file_create.h"

namespace framepipe {

// Why --slots cannot run on a system without file seals.
inline const std::string kNoFileSeals = std::string("cannot make the picture file: ") +
                                        wire::kNoFileSeals + " (pack --slots runs on Linux only)";

class SlotFile {
 public:
  // Null on failure, with the system's reason in `error` (kNoFileSeals on macOS).
  static std::unique_ptr<SlotFile> create(uint64_t frameBytes, uint32_t slots,
                                          std::string* error);
  ~SlotFile();
  SlotFile(const SlotFile&) = delete;
  SlotFile& operator=(const SlotFile&) = delete;

  int fd() const { return fd_; }
  uint32_t slots() const { return slots_; }
  uint8_t* memory() const { return memory_; }

 private:
  SlotFile(int fd, uint8_t* memory, uint64_t bytes, uint32_t slots)
      : fd_(fd), memory_(memory), bytes_(bytes), slots_(slots) {}

  int fd_;
  uint8_t* memory_;
  uint64_t bytes_;
  uint32_t slots_;
};

}  // namespace framepipe
