// Whether a picture file (picture_file.h) is one that no process can cut short while the
// bridge maps it: the promise that no host can crash the bridge by shrinking the file
// rests on this check alone. Two sides: picture_file_seals_linux.cpp, which reads the
// file's seals, and picture_file_seals_macos.cpp, which refuses every file: macOS has no
// file seals and no other way we could confirm that keeps a file from shrinking, so
// --picture-fd is refused there rather than run unsafe.
//
// Promises: empty when the file on `fd` can never shrink; otherwise the status line that
// says why it was refused (exit code 4, as for every refused picture file; the texts are in
// status_texts.h).
#pragma once

#include <string_view>

namespace cardbridge {

std::string_view shrinkRefusal(int fd);

}  // namespace cardbridge
