// The conversion's entry: what it refuses, the sizes it reports, and how the kernel is
// chosen and masked.
#include "cardbridge/convert/rgba_convert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <thread>
#include <vector>

#include "tests/cardbridge/convert/picture_helpers.h"

namespace cardbridge {

namespace {

using convert_test::randomSource;
using convert_test::Source;

TEST(RgbaConvertTest, RefusesWhatDescribesNoPictureAndTouchesNothing) {
  const Source s = randomSource(8, 4, 0, 3);  // rows of 16 bytes
  struct Case {
    const char* what;
    long rowBytes;
    int width, height, step;
    bool nullSrc, nullDst;
  };
  const Case cases[] = {
      {"step 0", 16, 8, 4, 0, false, false},
      {"step 3", 16, 8, 4, 3, false, false},
      {"step -1", 16, 8, 4, -1, false, false},
      {"negative width", 16, -8, 4, 1, false, false},
      {"negative height", 16, 8, -4, 1, false, false},
      {"rows shorter than 8 pixels", 15, 8, 4, 1, false, false},
      {"rows shorter than 4 halved pixels", 14, 8, 4, 2, false, false},
      {"negative row bytes", -16, 8, 4, 1, false, false},
      {"no source", 16, 8, 4, 1, true, false},
      {"no output", 16, 8, 4, 1, false, true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out(8 * 4 * 4, 0xEE);
    EXPECT_FALSE(convert2vuyToRgba(c.nullSrc ? nullptr : s.bytes.data(), c.rowBytes, c.width,
                                   c.height, c.step, c.nullDst ? nullptr : out.data()))
        << c.what;
    EXPECT_EQ(out, std::vector<uint8_t>(8 * 4 * 4, 0xEE)) << c.what;
  }
}

TEST(RgbaConvertTest, AcceptsTheNarrowestRows) {
  // 8 pixels need 16 bytes; 7 pixels end on the Cr byte of their last pair (15 bytes);
  // 4 halved pixels end on the Cr byte of pair 3 (15 bytes).
  const Source s = randomSource(8, 2, 0, 4);
  std::vector<uint8_t> out(8 * 2 * 4);
  EXPECT_TRUE(convert2vuyToRgba(s.bytes.data(), 16, 8, 2, 1, out.data()));
  EXPECT_TRUE(convert2vuyToRgba(s.bytes.data(), 15, 7, 2, 1, out.data()));
  EXPECT_FALSE(convert2vuyToRgba(s.bytes.data(), 14, 7, 2, 1, out.data()));
  EXPECT_TRUE(convert2vuyToRgba(s.bytes.data(), 15, 8, 2, 2, out.data()));
}

TEST(RgbaConvertTest, EmptyOutputConvertsNothing) {
  const uint8_t pair[4] = {1, 2, 3, 4};
  uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_TRUE(convert2vuyToRgba(pair, 4, 1, 1, 2, out));  // halves to 0 x 0
  EXPECT_TRUE(convert2vuyToRgba(pair, 4, 2, 1, 2, out));  // halves to 1 x 0
  EXPECT_TRUE(convert2vuyToRgba(pair, 4, 0, 1, 1, out));
  EXPECT_TRUE(convert2vuyToRgba(nullptr, 0, 0, 0, 1, nullptr));
  EXPECT_EQ(out[0], 0xEE);
  EXPECT_EQ(out[3], 0xEE);
}

TEST(RgbaConvertTest, Sizes) {
  struct Case {
    long rowBytes;
    int width, height, step;
    size_t rgba, source;
  };
  const Case cases[] = {
      {3840, 1920, 1080, 1, 1920u * 1080 * 4, 3840u * 1079 + 3840},
      {7680, 3840, 2160, 2, 1920u * 1080 * 4, 7680u * 2158 + 4 * 1920 - 1},
      {4096, 2048, 1080, 2, 1024u * 540 * 4, 4096u * 1078 + 4 * 1024 - 1},
      {4096, 2048, 1081, 2, 1024u * 540 * 4, 4096u * 1078 + 4 * 1024 - 1},  // last row unused
      {3844, 1921, 1081, 2, 960u * 540 * 4, 3844u * 1078 + 4 * 960 - 1},
      {12, 5, 3, 1, 5u * 3 * 4, 12u * 2 + 11},   // odd width: up to the last Cr
      {12, 5, 3, 2, 2u * 1 * 4, 7},              // one row of two halved pixels
      {4, 1, 1, 2, 0, 0},                        // nothing to convert
      {16, 8, 4, 3, 0, 0},                       // refused
      {10, 8, 4, 1, 8u * 4 * 4, 0},              // rows too short: nothing is read
      {LONG_MAX, 8, 4, 1, 8u * 4 * 4, 0},        // the end does not fit in memory
  };
  for (const Case& c : cases) {
    EXPECT_EQ(convert2vuyRgbaBytes(c.width, c.height, c.step), c.rgba)
        << c.width << "x" << c.height << " step " << c.step;
    EXPECT_EQ(convert2vuySourceBytes(c.rowBytes, c.width, c.height, c.step), c.source)
        << c.width << "x" << c.height << " rows " << c.rowBytes << " step " << c.step;
  }
}

class KernelChoiceTest : public testing::Test {
 protected:
  void TearDown() override { setRgbaKernelMask(kAllRgbaKernels); }
};

TEST_F(KernelChoiceTest, TheBestSupportedKernelIsChosen) {
  RgbaKernel best = RgbaKernel::Reference;
  for (int k = 0; k < kRgbaKernelCount; ++k) {
    if (rgbaKernelSupported(static_cast<RgbaKernel>(k))) best = static_cast<RgbaKernel>(k);
  }
  EXPECT_TRUE(rgbaKernelSupported(RgbaKernel::Reference));
  EXPECT_EQ(chosenRgbaKernel(), best);
#if defined(__x86_64__)
  // Every x86-64 processor has SSE2.
  EXPECT_TRUE(rgbaKernelSupported(RgbaKernel::Sse2));
  EXPECT_NE(best, RgbaKernel::Reference);
#endif
}

TEST_F(KernelChoiceTest, TheMaskLimitsTheChoice) {
  EXPECT_EQ(setRgbaKernelMask(0), RgbaKernel::Reference);
  EXPECT_EQ(chosenRgbaKernel(), RgbaKernel::Reference);
  for (int k = 1; k < kRgbaKernelCount; ++k) {
    const auto kernel = static_cast<RgbaKernel>(k);
    const RgbaKernel expected = rgbaKernelSupported(kernel) ? kernel : RgbaKernel::Reference;
    EXPECT_EQ(setRgbaKernelMask(rgbaKernelBit(kernel)), expected) << rgbaKernelName(kernel);
    EXPECT_EQ(chosenRgbaKernel(), expected);
  }
  // Without the best kernel, the next one down.
  if (rgbaKernelSupported(RgbaKernel::Avx2)) {
    EXPECT_EQ(setRgbaKernelMask(kAllRgbaKernels & ~rgbaKernelBit(RgbaKernel::Avx512)),
              RgbaKernel::Avx2);
  }
}

// The capture thread converts while nothing else touches the choice, but the choice is
// made on first use from whichever thread comes first, and tests switch it: whatever the
// timing, every conversion gives the reference's bytes.
TEST(RgbaConvertThreadsTest, ConvertingWhileTheChoiceChanges) {
  const Source s = randomSource(200, 6, 8, 21);
  setRgbaKernelMask(0);
  std::vector<uint8_t> expected(200 * 6 * 4);
  ASSERT_TRUE(convert2vuyToRgba(s.bytes.data(), s.rowBytes, 200, 6, 1, expected.data()));
  setRgbaKernelMask(kAllRgbaKernels);

  std::atomic<bool> stop{false};
  std::atomic<int> mismatches{0};
  auto converter = [&] {
    std::vector<uint8_t> out(expected.size());
    for (int i = 0; i < 2000; ++i) {
      if (!convert2vuyToRgba(s.bytes.data(), s.rowBytes, 200, 6, 1, out.data()) ||
          out != expected) {
        ++mismatches;
      }
    }
  };
  std::thread a(converter), b(converter);
  std::thread switcher([&] {
    for (unsigned mask = 0; !stop.load(); mask = (mask + 1) % (kAllRgbaKernels + 1)) {
      setRgbaKernelMask(mask);
    }
  });
  a.join();
  b.join();
  stop = true;
  switcher.join();
  setRgbaKernelMask(kAllRgbaKernels);
  EXPECT_EQ(mismatches.load(), 0);
}

TEST(RgbaConvertTest, KernelNames) {
  EXPECT_STREQ(rgbaKernelName(RgbaKernel::Reference), "reference");
  EXPECT_STREQ(rgbaKernelName(RgbaKernel::Sse2), "sse2");
  EXPECT_STREQ(rgbaKernelName(RgbaKernel::Avx2), "avx2");
  EXPECT_STREQ(rgbaKernelName(RgbaKernel::Avx512), "avx512");
}

}  // namespace

}  // namespace cardbridge
