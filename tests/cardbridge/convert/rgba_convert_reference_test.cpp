// The reference kernel against values worked out by hand from the equations, and against
// the sampling rules: which pair, which Y, which row.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "cardbridge/convert/rgba_convert.h"
#include "tests/cardbridge/convert/picture_helpers.h"

namespace cardbridge {

namespace {

using convert_test::convertWith;
using convert_test::makeSource;
using convert_test::Source;

std::array<uint8_t, 4> referencePixel(uint8_t y, uint8_t cb, uint8_t cr) {
  const uint8_t pair[4] = {cb, y, cr, y};
  const std::vector<uint8_t> out = convertWith(RgbaKernel::Reference, pair, 4, 1, 1, 1);
  return {out[0], out[1], out[2], out[3]};
}

TEST(RgbaReferenceTest, KnownColours) {
  struct Case {
    uint8_t y, cb, cr;
    std::array<uint8_t, 4> rgba;
  };
  const Case cases[] = {
      {16, 128, 128, {0, 0, 0, 255}},        // black
      {235, 128, 128, {255, 255, 255, 255}}, // white
      {17, 128, 128, {1, 1, 1, 255}},        // (5066 - 4640) >> 8
      {234, 128, 128, {254, 254, 254, 255}}, // 65092 >> 8
      {126, 128, 128, {128, 128, 128, 255}}, // mid grey
      {63, 102, 240, {255, 1, 0, 255}},      // red
      {173, 42, 26, {0, 255, 1, 255}},       // green
      {32, 240, 118, {1, 0, 255, 255}},      // blue
      {255, 255, 255, {255, 183, 255, 255}}, // red and blue clamp high, green 47093 >> 8
      {0, 0, 0, {0, 77, 0, 255}},            // red and blue clamp low, green 19808 >> 8
      {0, 255, 0, {0, 22, 250, 255}},
      {255, 0, 255, {255, 238, 8, 255}},
      {100, 0, 255, {255, 58, 0, 255}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(referencePixel(c.y, c.cb, c.cr), c.rgba)
        << "Y " << int(c.y) << " Cb " << int(c.cb) << " Cr " << int(c.cr);
  }
}

// A picture whose every pixel is told apart by its Y, with both chroma bytes 128 so that
// each pixel is a grey. The padding stays zero, which would convert to green.
Source greyRamp(int width, int height, long padding) {
  Source s = makeSource(width, height, padding);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; x += 2) {
      uint8_t* p = s.pair(x, y);
      p[0] = 128;
      p[1] = static_cast<uint8_t>(16 + y * 16 + x);      // Y0
      p[2] = 128;
      p[3] = static_cast<uint8_t>(16 + y * 16 + x + 1);  // Y1
    }
  }
  return s;
}

uint8_t greyOf(int y) {
  return referencePixel(static_cast<uint8_t>(y), 128, 128)[0];
}

TEST(RgbaReferenceTest, FullSizeTakesEachPixelsOwnY) {
  const Source s = greyRamp(6, 3, 5);
  const std::vector<uint8_t> out = convertWith(RgbaKernel::Reference, s, 1);
  ASSERT_EQ(out.size(), 6u * 3 * 4);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 6; ++x) {
      const uint8_t* px = &out[static_cast<size_t>((y * 6 + x) * 4)];
      const uint8_t grey = greyOf(16 + y * 16 + x);
      EXPECT_EQ(px[0], grey) << x << "," << y;
      EXPECT_EQ(px[1], grey) << x << "," << y;
      EXPECT_EQ(px[2], grey) << x << "," << y;
      EXPECT_EQ(px[3], 255) << x << "," << y;
    }
  }
}

TEST(RgbaReferenceTest, HalvedTakesTheSourcePixelAtTwiceItsCoordinates) {
  // 7 x 5 halves to 3 x 2: pixels (0,0), (2,0), (4,0), (0,2), (2,2), (4,2), each a Y0.
  const Source s = greyRamp(7, 5, 3);
  const std::vector<uint8_t> out = convertWith(RgbaKernel::Reference, s, 2);
  ASSERT_EQ(out.size(), 3u * 2 * 4);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      const uint8_t* px = &out[static_cast<size_t>((y * 3 + x) * 4)];
      EXPECT_EQ(px[0], greyOf(16 + (2 * y) * 16 + 2 * x)) << x << "," << y;
      EXPECT_EQ(px[3], 255);
    }
  }
}

TEST(RgbaReferenceTest, BothPixelsOfAPairShareItsChroma) {
  // Pair: Cb 42, Y0 173, Cr 26, Y1 63; the second pixel keeps the pair's chroma.
  const uint8_t pair[4] = {42, 173, 26, 63};
  const std::vector<uint8_t> out = convertWith(RgbaKernel::Reference, pair, 4, 2, 1, 1);
  // Second pixel: green (298 x 63 - 55 x -86 - 136 x -102 - 4640) >> 8 = 127; red and
  // blue clamp to 0.
  const std::vector<uint8_t> expected = {0, 255, 1, 255, 0, 127, 0, 255};
  EXPECT_EQ(out, expected);
}

}  // namespace

}  // namespace cardbridge
