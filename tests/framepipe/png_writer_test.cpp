/*
 * Checks the PNG writer by reading its files back with a second decoder, libpng's simplified API,
 * and comparing size and bytes with the RGBA that went in. The failure test takes two routes, a
 * folder that does not exist and a device that is full, and looks at the message and at what is
 * left on disk.
 */
#include "framepipe/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <vector>

#include "tests/host/tool_streams.h"

namespace framepipe {

namespace {


// Decodes a PNG file back to 8-bit RGBA with libpng's simple reader.
bool decode(const std::string& path, uint32_t* w, uint32_t* h, std::string* rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Set between the two read calls: the first fills in width and height, and PNG_IMAGE_SIZE needs
  // both those and the format. RGBA gives four bytes a pixel, so 3x2 needs 24.
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return false;
  *w = image.width;
  *h = image.height;
  rgba->assign(pixels.begin(), pixels.end());
  return true;
}

TEST(PngWriterTest, PicturesReadBackExactly) {
  testsupport::TempDir dir;
  const std::vector<std::pair<uint32_t, uint32_t>> sizes = {{1, 1}, {3, 2}, {17, 9}, {640, 360}};
  for (const auto& [w, h] : sizes) {
    const std::string rgba = testsupport::bytePattern(size_t{w} * h * 4, w + h);
    // The name holds the width alone, so sizes added to the list need distinct widths to get a
    // file each.
    const std::string path = dir.file("p" + std::to_string(w) + ".png");
    std::string error;
    ASSERT_TRUE(writePng(path, reinterpret_cast<const uint8_t*>(rgba.data()), w, h, &error))
        << error;
    uint32_t rw = 0, rh = 0;
    std::string back;
    ASSERT_TRUE(decode(path, &rw, &rh, &back)) << w << "x" << h;
    EXPECT_EQ(rw, w);
    EXPECT_EQ(rh, h);
    EXPECT_EQ(back, rgba) << w << "x" << h;
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
  }
}

TEST(PngWriterTest, FailureLeavesNoFile) {
  const std::string rgba(16, '\x7f');
  std::string error;
  EXPECT_FALSE(writePng("/nonexistent-folder/p.png", reinterpret_cast<const uint8_t*>(rgba.data()),
                        2, 2, &error));
  EXPECT_EQ(error, "cannot create /nonexistent-folder/p.png.part: No such file or directory");

  // A full device: libpng's own write fails part-way, and nothing is left behind.
  if (std::filesystem::exists("/dev/full")) {
    testsupport::TempDir dir;
    const std::string path = dir.file("full.png");
    // Opening the .part name follows the link to /dev/full, where creation succeeds and writes
    // fail with no space left.
    std::filesystem::create_symlink("/dev/full", path + ".part");
    const std::string big = testsupport::bytePattern(256 * 256 * 4, 1);
    EXPECT_FALSE(writePng(path, reinterpret_cast<const uint8_t*>(big.data()), 256, 256, &error));
    EXPECT_EQ(error.rfind("cannot write " + path + ": ", 0), 0u) << error;
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

}  // namespace

}  // namespace framepipe
