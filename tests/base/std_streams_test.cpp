// Reading and writing descriptors that a host may have made non-blocking: a full or empty
// pipe is waited on, never taken as the end or a failure.
#include "base/std_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "tests/support/slow_pipe.h"

namespace base {

namespace {

using namespace std::chrono_literals;

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

TEST(StdStreamsThreadsTest, WriteWholeWaitsForASlowReaderOfANonBlockingPipe) {
  testsupport::SlowPipe pipe;
  std::string header(24, 'h');
  std::string payload;
  for (int i = 0; i < 300000; ++i) payload.push_back(static_cast<char>(i * 7));
  iovec pieces[3] = {{header.data(), header.size()}, {nullptr, 0}, {payload.data(), payload.size()}};
  EXPECT_TRUE(base::writeWhole(pipe.fd(), pieces, 3));
  EXPECT_TRUE(base::writeWhole(pipe.fd(), "end", 3));
  EXPECT_EQ(pipe.finish(), header + payload + "end");
}

TEST(StdStreamsThreadsTest, ReadSomeWaitsOnAnEmptyNonBlockingPipeUntilBytesOrTheEnd) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  setNonBlocking(ends[0]);
  std::thread writer([fd = ends[1]] {
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(::write(fd, "abc", 3), 3);
    std::this_thread::sleep_for(100ms);
    ::close(fd);
  });
  char buffer[16];
  EXPECT_EQ(base::readSome(ends[0], buffer, sizeof buffer), 3);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  EXPECT_EQ(base::readSome(ends[0], buffer, sizeof buffer), 0);  // the end, not "nothing yet"
  writer.join();
  ::close(ends[0]);
}

TEST(StdStreamsTest, FailuresAreReportedWithTheirError) {
  char buffer[4];
  errno = 0;
  EXPECT_EQ(base::readSome(-1, buffer, sizeof buffer), -1);
  EXPECT_EQ(errno, EBADF);
  errno = 0;
  EXPECT_FALSE(base::writeWhole(-1, "x", 1));
  EXPECT_EQ(errno, EBADF);

  // A reader that has gone: the write fails (with the signal blocked, as a test must).
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  sigset_t pipeSignal, old;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
  errno = 0;
  EXPECT_FALSE(base::writeWhole(ends[1], "x", 1));
  EXPECT_EQ(errno, EPIPE);
  timespec zero{0, 0};
  sigtimedwait(&pipeSignal, nullptr, &zero);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ::close(ends[1]);
}

}  // namespace

}  // namespace base
