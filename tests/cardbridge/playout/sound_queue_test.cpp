// The playout sound queue: whole samples only, the trim to the newest half of the ceiling
// once it is passed, taking from the head, and no allocation after the ceiling is set.
#include "cardbridge/playout/sound_queue.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace cardbridge {

namespace {

// Little-endian bytes of samples first, first + 1, ...
std::vector<uint8_t> ramp(int first, size_t count) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < count; ++i) {
    const auto v = static_cast<uint16_t>(first + static_cast<int>(i));
    bytes.push_back(static_cast<uint8_t>(v & 0xFF));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  return bytes;
}

std::vector<int16_t> values(int first, size_t count) {
  std::vector<int16_t> v(count);
  for (size_t i = 0; i < count; ++i) v[i] = static_cast<int16_t>(first + static_cast<int>(i));
  return v;
}

TEST(SoundQueueTest, AppendsWholeSamplesOnly) {
  SoundQueue queue;
  queue.setCeiling(96000);
  std::vector<uint8_t> bytes = {0x01, 0x02, 0xFF, 0xFF, 0x7F};  // two samples and an odd byte
  queue.append(bytes.data(), bytes.size());
  EXPECT_EQ(queue.samples(), (std::vector<int16_t>{0x0201, -1}));
  bytes = {0x34, 0x12, 0x99};  // three bytes: one sample
  queue.append(bytes.data(), bytes.size());
  EXPECT_EQ(queue.samples(), (std::vector<int16_t>{0x0201, -1, 0x1234}));
  queue.append(bytes.data(), 1);
  queue.append(nullptr, 0);
  EXPECT_EQ(queue.size(), 3u);
}

TEST(SoundQueueTest, PassingTheCeilingKeepsTheNewestHalf) {
  SoundQueue queue;
  queue.setCeiling(1000);
  const size_t capacity = queue.samples().capacity();
  auto bytes = ramp(0, 1000);
  queue.append(bytes.data(), bytes.size());
  EXPECT_EQ(queue.size(), 1000u) << "exactly the ceiling is kept whole";
  bytes = ramp(1000, 1);
  queue.append(bytes.data(), bytes.size());
  EXPECT_EQ(queue.samples(), values(501, 500)) << "one more: the newest 500 remain";

  bytes = ramp(5000, 1001);  // the largest piece the reader ever hands over
  queue.append(bytes.data(), bytes.size());
  EXPECT_EQ(queue.samples(), values(5501, 500));
  EXPECT_EQ(queue.samples().capacity(), capacity) << "trimmed in place, never reallocated";
}

TEST(SoundQueueTest, TakesFromTheHeadAndMovesTheRestToTheFront) {
  SoundQueue queue;
  queue.setCeiling(96000);
  auto bytes = ramp(1, 100);
  queue.append(bytes.data(), bytes.size());
  std::vector<int16_t> out(60, -7);
  EXPECT_EQ(queue.take(out.data(), 60), 60u);
  EXPECT_EQ(out, values(1, 60));
  EXPECT_EQ(queue.samples(), values(61, 40));
  std::vector<int16_t> more(100, 0);
  EXPECT_EQ(queue.take(more.data(), 100), 40u);
  EXPECT_EQ(std::vector<int16_t>(more.begin(), more.begin() + 40), values(61, 40));
  EXPECT_EQ(more[40], 0) << "nothing written past what was taken";
  EXPECT_EQ(queue.take(more.data(), 10), 0u);
}

}  // namespace

}  // namespace cardbridge
