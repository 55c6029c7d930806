/*
 * Releases the mapping and the descriptor together when the object is destroyed.
 */
#include "framepipe/slot_file.h"

#include <sys/mman.h>
#include <unistd.h>

namespace framepipe {

SlotFile::~SlotFile() {
  ::munmap(memory_, bytes_);
  ::close(fd_);
}

}  // namespace framepipe
