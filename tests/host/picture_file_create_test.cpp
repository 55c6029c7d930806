// The shared picture file made on the host's side by createPictureFile: sized, sealed,
// closed on exec or not as asked, and none made for a count or size the bridge would refuse.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "host/picture_file_create.h"
#include "wire/picture_file_format.h"

namespace host {

using wire::kMaxPictureSlots;
using wire::pictureFileBytes;

namespace {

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

}  // namespace host
