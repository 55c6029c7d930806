// Each vector kernel byte for byte against the reference: every (Y, Cb, Cr) at both
// positions of a pair and halved, widths that leave every possible remainder, row padding,
// and pictures that end (or start) right at an inaccessible page. A kernel that this
// processor cannot run is skipped, not passed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cardbridge/convert/rgba_convert.h"
#include "tests/cardbridge/convert/picture_helpers.h"

namespace cardbridge {

namespace {

using convert_test::convertWith;
using convert_test::GuardedBuffer;
using convert_test::makeSource;
using convert_test::randomSource;
using convert_test::sameRgba;
using convert_test::Source;

class KernelTest : public testing::TestWithParam<RgbaKernel> {
 protected:
  void SetUp() override {
    if (!rgbaKernelSupported(GetParam())) {
      GTEST_SKIP() << "this processor does not run the " << rgbaKernelName(GetParam())
                   << " kernel";
    }
  }
  RgbaKernel kernel() const { return GetParam(); }
};

// Row Cr = r, pair k = (Cb, Y0 = k, Cr, Y1 = 255 - k): with one picture per Cb, every
// (Y, Cb, Cr) appears once as the first and once as the second pixel of a pair.
TEST_P(KernelTest, EveryInputFullSize) {
  Source s = makeSource(512, 256, 0);
  for (int cb = 0; cb < 256; ++cb) {
    for (int r = 0; r < 256; ++r) {
      for (int k = 0; k < 256; ++k) {
        uint8_t* p = s.pair(2 * k, r);
        p[0] = static_cast<uint8_t>(cb);
        p[1] = static_cast<uint8_t>(k);
        p[2] = static_cast<uint8_t>(r);
        p[3] = static_cast<uint8_t>(255 - k);
      }
    }
    ASSERT_TRUE(sameRgba(convertWith(RgbaKernel::Reference, s, 1), convertWith(kernel(), s, 1),
                         512))
        << "Cb " << cb;
  }
}

// Halved, each output pixel is the Y0 of pair k in source row 2r: (Cb, Y0 = k, Cr = r).
// The Y1 bytes and the odd rows are random and must not matter.
TEST_P(KernelTest, EveryInputHalved) {
  Source s = randomSource(512, 512, 0, 7);
  for (int cb = 0; cb < 256; ++cb) {
    for (int r = 0; r < 256; ++r) {
      for (int k = 0; k < 256; ++k) {
        uint8_t* p = s.pair(2 * k, 2 * r);
        p[0] = static_cast<uint8_t>(cb);
        p[1] = static_cast<uint8_t>(k);
        p[2] = static_cast<uint8_t>(r);
      }
    }
    ASSERT_TRUE(sameRgba(convertWith(RgbaKernel::Reference, s, 2), convertWith(kernel(), s, 2),
                         256))
        << "Cb " << cb;
  }
}

TEST_P(KernelTest, BlackAndWhite) {
  Source s = makeSource(64, 2, 0);
  for (int x = 0; x < 64; x += 2) {
    // Row 0 black, row 1 white.
    const uint8_t black[4] = {128, 16, 128, 16};
    const uint8_t white[4] = {128, 235, 128, 235};
    std::copy(black, black + 4, s.pair(x, 0));
    std::copy(white, white + 4, s.pair(x, 1));
  }
  const std::vector<uint8_t> out = convertWith(kernel(), s, 1);
  for (int x = 0; x < 64; ++x) {
    const std::vector<uint8_t> b(out.begin() + 4 * x, out.begin() + 4 * x + 4);
    const std::vector<uint8_t> w(out.begin() + 256 + 4 * x, out.begin() + 256 + 4 * x + 4);
    EXPECT_EQ(b, (std::vector<uint8_t>{0, 0, 0, 255})) << x;
    EXPECT_EQ(w, (std::vector<uint8_t>{255, 255, 255, 255})) << x;
  }
}

// Widths around every vector size (8, 16, 32 pixels, and the pairs within them), the
// capture sizes, heights with an odd last row, and rows with and without padding.
TEST_P(KernelTest, OddWidthsAndRowPadding) {
  const int widths[] = {1,   2,   3,   4,   5,   6,    7,    8,    9,    15,   16,  17,
                        23,  31,  32,  33,  47,  63,   64,   65,   95,   96,   127, 128,
                        129, 255, 257, 720, 1280, 1919, 1920, 1921, 2048, 3840, 4096};
  const int heights[] = {1, 2, 3};
  const long paddings[] = {0, 1, 2, 3, 60};
  uint32_t seed = 1;
  for (int step : {1, 2}) {
    for (int width : widths) {
      for (int height : heights) {
        for (long padding : paddings) {
          const Source s = randomSource(width, height, padding, seed++);
          ASSERT_TRUE(sameRgba(convertWith(RgbaKernel::Reference, s, step),
                               convertWith(kernel(), s, step), width / step))
              << "width " << width << " height " << height << " padding " << padding
              << " step " << step;
        }
      }
    }
  }
}

// A full-size capture of 1920 x 1080 and a halved 3840 x 2160 one, with random pixels.
TEST_P(KernelTest, CaptureSizes) {
  const Source hd = randomSource(1920, 1080, 0, 11);
  EXPECT_TRUE(sameRgba(convertWith(RgbaKernel::Reference, hd, 1), convertWith(kernel(), hd, 1),
                       1920));
  const Source uhd = randomSource(3840, 2160, 128, 12);
  const std::vector<uint8_t> halved = convertWith(kernel(), uhd, 2);
  EXPECT_EQ(halved.size(), 1920u * 1080 * 4);
  EXPECT_TRUE(sameRgba(convertWith(RgbaKernel::Reference, uhd, 2), halved, 1920));
}

// The source ends right where the last converted pixel's bytes end, and the output right
// after its last byte, each against an inaccessible page; then both start right after one.
// A kernel that reads or writes a byte too far faults.
TEST_P(KernelTest, PicturesAgainstAnInaccessiblePage) {
  const int widths[] = {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 1921};
  std::mt19937 rng(5);
  for (auto guard : {GuardedBuffer::Guard::AtEnd, GuardedBuffer::Guard::AtStart}) {
    for (int step : {1, 2}) {
      for (int width : widths) {
        for (int height : {1, 2, 3}) {
          const int w = width / step;
          if (w == 0 || height / step == 0) continue;
          // The narrowest rows accepted (the last converted pixel's Cr ends the row), and
          // rows of whole pairs with some padding.
          const long narrowest = step == 1 ? 2L * width + (width & 1) : 4L * w - 1;
          for (long rowBytes : {narrowest, static_cast<long>((width + 1) / 2) * 4 + 7}) {
            const size_t srcBytes = convert2vuySourceBytes(rowBytes, width, height, step);
            ASSERT_GT(srcBytes, 0u);
            GuardedBuffer src(srcBytes, guard);
            for (size_t i = 0; i < srcBytes; ++i) src.data()[i] = static_cast<uint8_t>(rng());
            GuardedBuffer dst(convert2vuyRgbaBytes(width, height, step), guard);
            const std::string where = "width " + std::to_string(width) + " height " +
                                      std::to_string(height) + " rows " +
                                      std::to_string(rowBytes) + " step " +
                                      std::to_string(step);
            ASSERT_EQ(setRgbaKernelMask(rgbaKernelBit(kernel())), kernel());
            ASSERT_TRUE(convert2vuyToRgba(src.data(), rowBytes, width, height, step, dst.data()))
                << where;
            setRgbaKernelMask(kAllRgbaKernels);
            const std::vector<uint8_t> copy = src.copy();
            ASSERT_TRUE(sameRgba(convertWith(RgbaKernel::Reference, copy.data(), rowBytes, width,
                                             height, step),
                                 dst.copy(), w))
                << where;
          }
        }
      }
    }
  }
}

std::string kernelName(const testing::TestParamInfo<RgbaKernel>& info) {
  return rgbaKernelName(info.param);
}

INSTANTIATE_TEST_SUITE_P(Vector, KernelTest,
                         testing::Values(RgbaKernel::Sse2, RgbaKernel::Avx2, RgbaKernel::Avx512),
                         kernelName);

}  // namespace

}  // namespace cardbridge
