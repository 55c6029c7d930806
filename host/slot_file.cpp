/*
 * Makes the picture file, maps it, and builds the object last, so the destructor has both a
 * mapping and a descriptor to release.
 */
#include "host/slot_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "host/fd_io.h"
#include "wire/picture_file_format.h"

namespace host {

std::unique_ptr<SlotFile> SlotFile::create(uint64_t frameBytes, uint32_t slots,
                                           std::string* error) {
  std::string why;
  const int fd = createPictureFile(frameBytes, slots, OnExec::kClose, &why);
  if (fd < 0) {
    *error = "cannot make the picture file: " + why;
    return nullptr;
  }
  const uint64_t bytes = wire::pictureFileBytes(frameBytes, slots);
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // mmap reports failure as MAP_FAILED, not null. The reason is read before close(), which may
  // change errno.
  if (memory == MAP_FAILED) {
    *error = "cannot map the picture file: " + errnoText(errno);
    ::close(fd);
    return nullptr;
  }
  // The private constructor is out of reach for std::make_unique.
  return std::unique_ptr<SlotFile>(new SlotFile(fd, static_cast<uint8_t*>(memory), bytes, frameBytes, slots));
}

SlotFile::~SlotFile() {
  ::munmap(memory_, bytes_);
  ::close(fd_);
}

}  // namespace host
