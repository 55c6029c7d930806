/*
 * Makes an in-memory file of the wanted size and seals it, checking the arguments first and
 * closing the descriptor if sizing or sealing fails.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "host/picture_file_create.h"
#include "wire/picture_file_format.h"

namespace host {

int createPictureFile(uint64_t frameBytes, uint32_t slots, OnExec onExec, std::string* error) {
  if (frameBytes == 0 || !wire::usableSlotCount(slots)) {
    *error = "a picture file holds " + std::to_string(wire::kMinPictureSlots) + " to " +
             std::to_string(wire::kMaxPictureSlots) + " pictures of at least one byte";
    return -1;
  }
  const uint64_t bytes = wire::pictureFileBytes(frameBytes, slots);
  // Dividing back gives a different frame size when the product wrapped past 64 bits; the second
  // test keeps the cast for ftruncate from overflowing.
  if (bytes / slots != frameBytes ||
      bytes > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
    *error = "a picture file of that size is too large";
    return -1;
  }
  // Without MFD_ALLOW_SEALING a memfd starts with F_SEAL_SEAL set, and adding seals below would
  // fail.
  const unsigned flags = MFD_ALLOW_SEALING | (onExec == OnExec::kClose ? MFD_CLOEXEC : 0u);
  const int fd = ::memfd_create("pictures", flags);
  if (fd < 0) {
    *error = std::string("memfd_create: ") + std::strerror(errno);
    return -1;
  }
  // Sized before sealing; the size is all the bridge learns the slot count from.
  const char* failed = nullptr;
  if (::ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    failed = "ftruncate: ";
  } else if (::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
    failed = "F_ADD_SEALS: ";
  }
  // The message is built before close, which may overwrite errno.
  if (failed) {
    *error = failed + std::string(std::strerror(errno));
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace host
