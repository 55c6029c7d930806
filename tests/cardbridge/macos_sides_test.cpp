// What the bridge promises on macOS where it differs from Linux, tested here with the
// macOS sides of its seams built for Linux (cardbridge_macos_sides_tests): standard input's
// pipe is left as it is, and every picture file is refused, even one sealed as Linux wants.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string_view>

#include "cardbridge/pipe_size.h"
#include "cardbridge/playout/picture_file.h"
#include "cardbridge/playout/picture_file_seals.h"
#include "cardbridge/status_texts.h"
#include "tests/cardbridge/memfd_file.h"

namespace cardbridge {

namespace {

TEST(MacosSidesTest, APipeIsLeftAsItIs) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const long before = ::fcntl(fds[0], F_GETPIPE_SZ);
  EXPECT_EQ(widenPipe(fds[0]), -1);
  EXPECT_EQ(::fcntl(fds[0], F_GETPIPE_SZ), before);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(MacosSidesTest, EveryPictureFileIsRefused) {
  const memfd_file::MemFile sealed(memfd_file::HostMade{4096, 4});
  std::string_view refusal;
  EXPECT_EQ(PictureFile::open(sealed.fd, 4096, &refusal), nullptr);
  EXPECT_EQ(refusal, kPictureFileNoSeals);
  refusal = {};
  EXPECT_EQ(PictureFile::open(-1, 4096, &refusal), nullptr);
  EXPECT_EQ(refusal, kPictureFileNoSeals);
}

}  // namespace

}  // namespace cardbridge
