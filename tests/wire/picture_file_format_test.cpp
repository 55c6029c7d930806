// The shared picture file's shape: the slot count a file of a given size gives the bridge,
// which counts it takes, and where each slot lies.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "wire/picture_file_format.h"

namespace wire {

namespace {

TEST(PictureFileFormatTest, SlotCountFromTheSizeAndWhichCountsAreUsable) {
  struct Case {
    uint64_t fileBytes, frameBytes, slots;
    bool usable;
  };
  const Case cases[] = {
      {0, 64, 0, false},
      {63, 64, 0, false},
      {64, 64, 1, true},
      {64 * 3 / 2, 64, 1, true},  // bytes after the last whole frame are never read
      {64 * 1024, 64, 1024, true},
      {64 * 1025 - 1, 64, 1024, true},
      {64 * 1025, 64, 1025, false},
      {64, 0, 0, false},  // an empty frame holds no picture
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fileBytes) + " / " + std::to_string(c.frameBytes));
    EXPECT_EQ(slotsIn(c.fileBytes, c.frameBytes), c.slots);
    EXPECT_EQ(usableSlotCount(slotsIn(c.fileBytes, c.frameBytes)), c.usable);
  }
  EXPECT_EQ(kMaxPictureSlots, 1024u);
  EXPECT_EQ(slotOffset(3, 1920u * 1080 * 4), uint64_t{3} * 1920 * 1080 * 4);
  EXPECT_EQ(pictureFileBytes(3840u * 2160 * 4, kMaxPictureSlots), uint64_t{3840} * 2160 * 4 * 1024)
      << "no 32-bit overflow";
}

}  // namespace

}  // namespace wire
