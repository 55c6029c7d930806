#include <fcntl.h>

#include "cardbridge/playout/picture_file_seals.h"
#include "cardbridge/status_texts.h"

namespace cardbridge {

std::string_view shrinkRefusal(int fd) {
  const int seals = fcntl(fd, F_GET_SEALS);
  if (seals < 0) return kPictureFileNotSealable;
  // Sealed against shrinking, the file stays at least as long as it is for as long as it
  // exists: ftruncate to less fails with EPERM for everyone.
  if (!(seals & F_SEAL_SHRINK)) return kPictureFileCanShrink;
  return {};
}

}  // namespace cardbridge
