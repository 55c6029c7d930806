/*
 * Makes the picture file as anonymous memory, fixes its size, seals it and maps it shared for
 * writing. Each later step works on the descriptor from the first, and a `SlotFile` takes over
 * both resources only at the end.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "framepipe/fd_io.h"
#include "framepipe/slot_file.h"

namespace framepipe {

std::unique_ptr<SlotFile> SlotFile::create(uint64_t frameBytes, uint32_t slots,
                                           std::string* error) {
  const uint64_t bytes = frameBytes * slots;
  const int fd = ::memfd_create("framepipe-pictures", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) {
    *error = "cannot make the picture file: " + errnoText(errno);
    return nullptr;
  }
  // Builds the message before closing, as close may change errno.
  const auto failed = [&](const char* what) {
    *error = std::string("cannot ") + what + " the picture file: " + errnoText(errno);
    ::close(fd);
    return nullptr;
  };
  // Sized before sealing; the size is all the bridge learns the slot count from.
  if (::ftruncate(fd, static_cast<off_t>(bytes)) != 0) return failed("size");
  // The size can no longer change and no seal can be added; writing stays allowed.
  if (::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
    return failed("seal");
  }
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) return failed("map");
  return std::unique_ptr<SlotFile>(new SlotFile(fd, static_cast<uint8_t*>(memory), bytes, slots));
}

}  // namespace framepipe
