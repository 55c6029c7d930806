/*
 * Refuses each request with the same reason and opens nothing.
 */
#include "host/picture_file_create.h"

namespace host {

int createPictureFile(uint64_t, uint32_t, OnExec, std::string* error) {
  *error = kNoFileSeals;
  return -1;
}

}  // namespace host
