// The wake-up descriptor, whichever side this binary was built with.
#include "host/wake_signal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <thread>

namespace host {

namespace {

// A timeout of 0 only looks and returns at once. POLLIN is checked as well because poll also
// returns 1 for an error or hang-up alone.
bool readable(const WakeSignal& wake, int timeoutMs = 0) {
  pollfd one{wake.fd(), POLLIN, 0};
  return ::poll(&one, 1, timeoutMs) == 1 && (one.revents & POLLIN);
}

TEST(WakeSignalTest, ReadableFromNotifyUntilDrained) {
  WakeSignal wake;
  EXPECT_FALSE(readable(wake));
  wake.notify();
  EXPECT_TRUE(readable(wake));
  EXPECT_TRUE(readable(wake)) << "stays readable until drained";
  wake.drain();
  EXPECT_FALSE(readable(wake));
  wake.drain();
  EXPECT_FALSE(readable(wake)) << "draining nothing does not block";
}

// More notifications than any pipe holds: none blocks, one drain takes them all.
TEST(WakeSignalTest, ManyNotificationsNeverBlock) {
  WakeSignal wake;
  // Nobody drains meanwhile, so a notify that blocked would hang the test here.
  for (int i = 0; i < 200000; ++i) wake.notify();
  EXPECT_TRUE(readable(wake));
  wake.drain();
  EXPECT_FALSE(readable(wake));
}

TEST(WakeSignalTest, ClosedOnExec) {
  WakeSignal wake;
  EXPECT_EQ(::fcntl(wake.fd(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
}

TEST(WakeSignalThreadsTest, ANotifyFromAnotherThreadWakesAPoll) {
  WakeSignal wake;
  std::thread other([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    wake.notify();
  });
  // The 10 seconds are only an upper limit, as poll returns once the notification comes, after
  // about 20 ms. A notify that came before the poll would count too, since the descriptor stays
  // readable.
  EXPECT_TRUE(readable(wake, 10000));
  other.join();
  wake.drain();
  EXPECT_FALSE(readable(wake));
}

}  // namespace

}  // namespace host
