// Helpers for the conversion tests: source pictures, buffers that sit against an
// inaccessible page (so a read or write past either end faults), runs of one chosen kernel,
// and a byte comparison that names the first differing pixel.
#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "cardbridge/convert/rgba_convert.h"

namespace cardbridge {

namespace convert_test {

// A '2vuy' picture: rows of whole pairs (an odd width ends in a pair whose Y1 is unused),
// `padding` bytes after each row.
struct Source {
  int width = 0;
  int height = 0;
  long rowBytes = 0;
  std::vector<uint8_t> bytes;

  uint8_t* pair(int x, int y) {
    return bytes.data() + static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x / 2) * 4;
  }
};

inline Source makeSource(int width, int height, long padding) {
  Source s;
  s.width = width;
  s.height = height;
  s.rowBytes = static_cast<long>((width + 1) / 2) * 4 + padding;
  s.bytes.assign(static_cast<size_t>(s.rowBytes) * static_cast<size_t>(height), 0);
  return s;
}

// Every byte random, padding included: a kernel that reads padding or a neighbouring row
// gives different bytes than the reference.
inline Source randomSource(int width, int height, long padding, uint32_t seed) {
  Source s = makeSource(width, height, padding);
  std::mt19937 rng(seed);
  for (uint8_t& b : s.bytes) b = static_cast<uint8_t>(rng());
  return s;
}

// Converts with one kernel (restores the full choice afterwards). The output is filled
// with 0xEE first, so bytes a kernel forgot to write show up.
inline std::vector<uint8_t> convertWith(RgbaKernel kernel, const uint8_t* src, long rowBytes,
                                        int width, int height, int step) {
  std::vector<uint8_t> out(convert2vuyRgbaBytes(width, height, step), 0xEE);
  EXPECT_EQ(setRgbaKernelMask(rgbaKernelBit(kernel)), kernel);
  EXPECT_TRUE(convert2vuyToRgba(src, rowBytes, width, height, step, out.data()));
  setRgbaKernelMask(kAllRgbaKernels);
  return out;
}

inline std::vector<uint8_t> convertWith(RgbaKernel kernel, const Source& s, int step) {
  return convertWith(kernel, s.bytes.data(), s.rowBytes, s.width, s.height, step);
}

// Equal bytes, or the first pixel (x, y) of a picture `outWidth` pixels wide that differs.
inline testing::AssertionResult sameRgba(const std::vector<uint8_t>& expected,
                                         const std::vector<uint8_t>& actual, int outWidth) {
  if (expected.size() != actual.size()) {
    return testing::AssertionFailure()
           << "sizes " << expected.size() << " and " << actual.size();
  }
  for (size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] != actual[i]) {
      const size_t pixel = i / 4;
      return testing::AssertionFailure()
             << "pixel (" << pixel % outWidth << ", " << pixel / outWidth << ") byte " << i % 4
             << ": expected " << int(expected[i]) << ", got " << int(actual[i]);
    }
  }
  return testing::AssertionSuccess();
}

// `size` bytes of read-write memory with an inaccessible page right after them
// (AtEnd) or right before them (AtStart).
class GuardedBuffer {
 public:
  enum class Guard { AtEnd, AtStart };

  GuardedBuffer(size_t size, Guard guard) : size_(size) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t dataPages = (size + page - 1) / page;
    mappedBytes_ = (dataPages + 2) * page;
    void* m = mmap(nullptr, mappedBytes_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) {
      ADD_FAILURE() << "mmap failed";
      return;
    }
    base_ = static_cast<uint8_t*>(m);
    uint8_t* open = base_ + page;
    if (mprotect(open, dataPages * page, PROT_READ | PROT_WRITE) != 0) {
      ADD_FAILURE() << "mprotect failed";
      return;
    }
    data_ = guard == Guard::AtEnd ? open + dataPages * page - size : open;
  }
  ~GuardedBuffer() {
    if (base_ != nullptr) munmap(base_, mappedBytes_);
  }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  uint8_t* data() { return data_; }
  size_t size() const { return size_; }
  std::vector<uint8_t> copy() const { return std::vector<uint8_t>(data_, data_ + size_); }

 private:
  size_t size_;
  size_t mappedBytes_ = 0;
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
};

}  // namespace convert_test

}  // namespace cardbridge
