// The shared-memory picture file that `pack --slots` hands the bridge: a memfd of `slots`
// picture slots, slot i at byte i x frameBytes, sealed so it can neither shrink nor grow
// and its seals cannot change.
//
// Promises: the file is made, sized, sealed and mapped (shared, for writing) before
// anyone else sees it; its descriptor is closed on exec, so only a child that is handed
// it on purpose (child_command.h) inherits it. The mapping and the descriptor last as
// long as the object.
//
// Two sides: a sealed memfd (slot_file_linux.cpp), and a refusal (slot_file_macos.cpp):
// macOS has no file seals, so the bridge cannot be sure no host shrinks such a file under
// its mapping and refuses --picture-fd there; making one would only start a bridge that
// says so. The destructor is shared (slot_file.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace framepipe {

// Why --slots cannot run on a system without file seals.
inline constexpr const char* kNoFileSeals =
    "cannot make the picture file: this system has no file seals, which the bridge needs "
    "to trust it (pack --slots runs on Linux only)";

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
