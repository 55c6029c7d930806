// The close-on-exec pipe, whichever side this binary was built with.
#include "host/cloexec_pipe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace host {

namespace {

TEST(CloexecPipeTest, BothEndsCloseOnExecAndBlock) {
  int ends[2] = {-1, -1};
  ASSERT_TRUE(makeCloexecPipe(ends));
  for (const int fd : ends) {
    EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC) << fd;
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << fd;
  }
  ASSERT_EQ(::write(ends[1], "ab", 2), 2);
  char got[2] = {};
  ASSERT_EQ(::read(ends[0], got, 2), 2);
  EXPECT_EQ(got[0], 'a');
  EXPECT_EQ(got[1], 'b');
  ::close(ends[0]);
  ::close(ends[1]);
}

}  // namespace

}  // namespace host
