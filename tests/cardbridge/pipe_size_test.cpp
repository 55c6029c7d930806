// Widening the input pipe: a pipe grows toward the system's maximum, anything else is left
// alone.
#include "cardbridge/pipe_size.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

namespace cardbridge {

namespace {

TEST(StdinPipeTest, PipeGrowsToTheSystemMaximum) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const long before = ::fcntl(fds[0], F_GETPIPE_SZ);
  long maximum = 0;
  // If the limit cannot be read, maximum stays 0, so the exact comparison below is skipped and
  // only the weaker checks apply.
  if (std::FILE* f = std::fopen("/proc/sys/fs/pipe-max-size", "r")) {
    ASSERT_EQ(std::fscanf(f, "%ld", &maximum), 1);
    std::fclose(f);
  }
  const long after = widenPipe(fds[0]);
  EXPECT_EQ(after, ::fcntl(fds[0], F_GETPIPE_SZ));
  EXPECT_GE(after, before);
  // A pipe that already starts at or above the limit has no room to grow, so an exact size is
  // expected only here.
  if (maximum > before) {
    EXPECT_EQ(after, maximum);
  }
  EXPECT_EQ(widenPipe(fds[0]), after) << "a second call changes nothing";
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(StdinPipeTest, NotAPipeIsLeftAlone) {
  // An open descriptor that is not a pipe; the -1 further down is no descriptor at all.
  const int fd = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(widenPipe(fd), -1);
  ::close(fd);
  EXPECT_EQ(widenPipe(-1), -1);
}

}  // namespace

}  // namespace cardbridge
