/*
 * Turns a host's descriptor into a read-only shared mapping, or into null with the reason in
 * *refusal. The seal is checked first, so the size read after it cannot fall later; the slot count
 * and the mapping follow.
 */
#include "cardbridge/playout/picture_file.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <new>

#include "cardbridge/playout/picture_file_seals.h"
#include "cardbridge/status_texts.h"

namespace cardbridge {

std::shared_ptr<const PictureFile> PictureFile::open(int fd, uint64_t frameBytes,
                                                     std::string_view* refusal) {
  if (const std::string_view why = shrinkRefusal(fd); !why.empty()) {
    *refusal = why;
    return nullptr;
  }
  struct stat info {};
  // A negative size would turn into a huge one in the unsigned cast below.
  if (fstat(fd, &info) != 0 || info.st_size < 0) {
    *refusal = kPictureFileNotSealable;
    return nullptr;
  }
  const uint64_t count = wire::slotsIn(static_cast<uint64_t>(info.st_size), frameBytes);
  if (count < wire::kMinPictureSlots) {
    *refusal = kPictureFileTooSmall;
    return nullptr;
  }
  if (count > wire::kMaxPictureSlots) {
    *refusal = kPictureFileTooManySlots;
    return nullptr;
  }
  const auto slots = static_cast<uint32_t>(count);
  const uint64_t mapped = wire::pictureFileBytes(frameBytes, slots);
  // Where size_t is narrower than 64 bits, the casts below would cut the length short.
  if (mapped > SIZE_MAX) {
    *refusal = kPictureFileCannotMap;
    return nullptr;
  }
  // Sealed against shrinking, the file stays at least this long for as long as it exists.
  void* base = mmap(nullptr, static_cast<size_t>(mapped), PROT_READ, MAP_SHARED, fd, 0);
  if (base == MAP_FAILED) {
    *refusal = kPictureFileCannotMap;
    return nullptr;
  }
  // The constructor is private, out of make_shared's reach; nothrow gives null, so the mapping can
  // be undone here.
  auto* file = new (std::nothrow)
      PictureFile(static_cast<const uint8_t*>(base), static_cast<size_t>(mapped), slots, frameBytes);
  if (!file) {
    munmap(base, static_cast<size_t>(mapped));
    *refusal = kPictureFileCannotMap;
    return nullptr;
  }
  // If the control block cannot be allocated, shared_ptr deletes file, and the destructor unmaps.
  return std::shared_ptr<const PictureFile>(file);
}

PictureFile::~PictureFile() { munmap(const_cast<uint8_t*>(base_), mapped_); }

}  // namespace cardbridge
