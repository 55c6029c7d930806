// Writing one captured picture as a PNG file (8-bit RGBA, encoded by png_encode.h).
//
// Promises: the file appears under its name only once it is complete (it is written
// under a temporary name beside it and renamed), so a failed write leaves no half file.
#pragma once

#include <cstdint>
#include <string>

namespace framepipe {

// `rgba` holds width x height x 4 bytes, rows top to bottom. Width and height are not 0.
bool writePng(const std::string& path, const uint8_t* rgba, uint32_t width, uint32_t height,
              std::string* error);

}  // namespace framepipe
