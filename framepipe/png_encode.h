// Encoding one 8-bit RGBA picture as PNG into an open file. Two sides, the build picks one:
// libpng (png_encode_libpng.cpp, Linux) and the system's zlib alone (png_encode_zlib.cpp,
// macOS, where /usr/lib/libz.1.dylib is part of every system, so a Mac build needs no
// extra package).
//
// Promises: on success the whole file went to `file` (signature, header, the picture rows
// unfiltered, end), compressed fast (level 1: captures are written often and read seldom);
// the caller flushes and checks the file's own errors. On failure a short reason is in
// `failure` and the file holds an unfinished PNG. Width and height are not 0; `rgba`
// holds width x height x 4 bytes, rows top to bottom.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace framepipe {

bool encodePng(std::FILE* file, const uint8_t* rgba, uint32_t width, uint32_t height,
               std::string* failure);

}  // namespace framepipe
