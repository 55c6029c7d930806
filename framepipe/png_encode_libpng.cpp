/*
 * Encodes an RGBA picture through libpng's write calls, straight into the caller's open file. A
 * libpng error is copied into a fixed buffer that `encodePng` owns, then jumps back into `encode`,
 * which frees libpng's structures and returns false. Only after that is the text turned into a
 * string.
 */
#include <png.h>

#include <csetjmp>

#include "framepipe/png_encode.h"

namespace framepipe {

namespace {

struct PngErrorText {
  char text[256] = {};
};

void onPngError(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngErrorText*>(png_get_error_ptr(png));
  // Copied before the jump, since `message` may not outlive it; text beyond 255 characters is cut.
  std::snprintf(sink->text, sizeof sink->text, "%s", message);
  // libpng requires that an error handler does not return.
  png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

// Plain C-style on purpose: libpng reports errors by long-jumping back here, which must
// not cross anything with a destructor.
bool encode(std::FILE* file, const uint8_t* rgba, uint32_t width, uint32_t height,
            PngErrorText* failure) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, failure, onPngError, onPngWarning);
  if (!png) {
    std::snprintf(failure->text, sizeof failure->text, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // Without `info` the setjmp is skipped. Otherwise any later libpng error arrives here as a
  // second, non-zero return, with its text already in `failure`.
  if (!info || setjmp(png_jmpbuf(png))) {
    if (!info) std::snprintf(failure->text, sizeof failure->text, "out of memory");
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_init_io(png, file);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const size_t stride = size_t{width} * 4;
  for (uint32_t y = 0; y < height; ++y) {
    png_write_row(png, rgba + stride * y);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool encodePng(std::FILE* file, const uint8_t* rgba, uint32_t width, uint32_t height,
               std::string* failure) {
  PngErrorText text;
  if (encode(file, rgba, width, height, &text)) return true;
  *failure = text.text;
  return false;
}

}  // namespace framepipe
