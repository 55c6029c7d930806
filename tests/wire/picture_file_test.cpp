// The shared picture file from the host's side: the slot count a file of a given size
// gives the bridge, and files made by createPictureFile: sized, sealed, closed on exec or
// not as asked, and none made for a count or size the bridge would refuse.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "wire/picture_file_create.h"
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

TEST(PictureFileCreateTest, MadeSizedSealedAndClosedOnExecAsAsked) {
  for (const OnExec onExec : {OnExec::kClose, OnExec::kInherit}) {
    std::string error;
    const int fd = createPictureFile(4096, 3, onExec, &error);
    ASSERT_GE(fd, 0) << error;
    struct stat info {};
    ASSERT_EQ(::fstat(fd, &info), 0);
    EXPECT_EQ(static_cast<uint64_t>(info.st_size), pictureFileBytes(4096, 3));
    EXPECT_EQ(::fcntl(fd, F_GET_SEALS), F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
    EXPECT_NE(::ftruncate(fd, 4096), 0) << "cannot shrink";
    EXPECT_NE(::ftruncate(fd, 4 * 4096), 0) << "cannot grow";
    EXPECT_EQ((::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0, onExec == OnExec::kClose);
    ::close(fd);
  }
}

TEST(PictureFileCreateTest, NoFileForWhatTheBridgeWouldRefuse) {
  struct Case {
    const char* name;
    uint64_t frameBytes;
    uint32_t slots;
  };
  const Case cases[] = {
      {"no slot", 64, 0},
      {"one slot too many", 64, kMaxPictureSlots + 1},
      {"an empty frame", 0, 4},
      {"larger than any file", uint64_t{1} << 62, 2},
      {"a size that overflows", UINT64_MAX / 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_EQ(createPictureFile(c.frameBytes, c.slots, OnExec::kClose, &error), -1);
    EXPECT_FALSE(error.empty());
  }
  std::string error;
  const int most = createPictureFile(64, kMaxPictureSlots, OnExec::kClose, &error);
  EXPECT_GE(most, 0) << error;
  ::close(most);
}

}  // namespace

}  // namespace wire
