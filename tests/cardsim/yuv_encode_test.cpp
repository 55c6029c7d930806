// The '2vuy' row size the simulated capture lays its pictures out with, at the edges of
// what a scenario can name.
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>

#include "cardsim/yuv_encode.h"

namespace cardsim {
namespace {

TEST(YuvEncodeTest, RowBytesAreWholePairsAtAnyWidth) {
  const struct {
    int width;
    size_t bytes;
  } cases[] = {
      {0, 0}, {-7, 0}, {1, 4}, {2, 4}, {3, 8}, {1920, 3840},
      // The widest mode: counted past the int range, not wrapped.
      {INT_MAX, size_t{1} << 32},
  };
  for (const auto& c : cases) EXPECT_EQ(yuvRowBytes(c.width), c.bytes) << c.width;
}

}  // namespace
}  // namespace cardsim
