/*
 * Refuses every request with the fixed no-seals message and returns null.
 */
#include "framepipe/slot_file.h"

namespace framepipe {

std::unique_ptr<SlotFile> SlotFile::create(uint64_t, uint32_t, std::string* error) {
  *error = kNoFileSeals;
  return nullptr;
}

}  // namespace framepipe
