// The shared-memory picture file that `pack --slots` hands the bridge: a memfd of `slots`
// picture slots, slot i at byte i x frameBytes, sealed so it can neither shrink nor grow
// and its seals cannot change.
//
// Promises: the file is made, sized, sealed and mapped (shared, for writing) before
// anyone else sees it; its descriptor is closed on exec, so only a child that is handed
// it on purpose (child_command.h) inherits it. The mapping and the descriptor last as
// long as the object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace framepipe {

class SlotFile {
 public:
  // Null on failure, with the system's reason in `error`.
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
