/*
 * Encodes a picture into a ".part" file beside the target and renames it once everything has been
 * written and closed. On failure the partial file is removed, and a file already under the final
 * name stays as it was.
 */
#include "framepipe/png_writer.h"

#include <cerrno>
#include <cstdio>

#include "host/fd_io.h"
#include "framepipe/png_encode.h"

namespace framepipe {

bool writePng(const std::string& path, const uint8_t* rgba, uint32_t width, uint32_t height,
              std::string* error) {
  const std::string partial = path + ".part";
  std::FILE* file = std::fopen(partial.c_str(), "wbe");
  if (!file) {
    *error = "cannot create " + partial + ": " + host::errnoText(errno);
    return false;
  }
  std::string failure;
  const bool encoded = encodePng(file, rgba, width, height, &failure);
  int writeErrno = 0;
  if (std::fflush(file) != 0) writeErrno = errno;
  // Closed even after a failed flush, but the earlier errno is kept as the first cause.
  if (std::fclose(file) != 0 && writeErrno == 0) writeErrno = errno;
  if (!encoded || writeErrno != 0) {
    *error = "cannot write " + path + ": " + (!encoded ? failure : host::errnoText(writeErrno));
    std::remove(partial.c_str());
    return false;
  }
  // Same folder, so the rename replaces an older file in one step.
  if (std::rename(partial.c_str(), path.c_str()) != 0) {
    *error = "cannot name " + path + ": " + host::errnoText(errno);
    std::remove(partial.c_str());
    return false;
  }
  return true;
}

}  // namespace framepipe
