// The macOS sides that are plain C++, built here in place of this machine's: the entry's
// autorelease pool on the object runtime's own calls, which this test stands in for.
#include <gtest/gtest.h>

#include <vector>

#include "tests/tvsender/fake_platform.h"
#include "tvsender/entry.h"

namespace {

// The runtime's pools as the test sees them: how many are open, and what the entry did
// while they were.
int gOpenPools = 0;
int gPushes = 0;

}  // namespace

extern "C" {
void* objc_autoreleasePoolPush(void) {
  ++gOpenPools;
  ++gPushes;
  return &gOpenPools;
}
void objc_autoreleasePoolPop(void* pool) {
  EXPECT_EQ(pool, &gOpenPools);
  --gOpenPools;
}
}

namespace tvsender {
namespace {

// Records the open pools when the caster builds its objects and when the loop runs.
class PoolWatchingApplication : public fake::Application {
 public:
  void run() override {
    poolsAtRun = gOpenPools;
    fake::Application::run();
  }
  int poolsAtRun = -1;
};

class PoolWatchingPlatform : public fake::Platform {
 public:
  platform::Application& sharedApplication() override {
    // The entry's call; set-up asks again from inside the loop.
    if (poolsAtApplication < 0) poolsAtApplication = gOpenPools;
    return watchingApp;
  }
  std::shared_ptr<platform::Player> makePlayer() override {
    poolsAtPlayer = gOpenPools;
    return fake::Platform::makePlayer();
  }
  PoolWatchingApplication watchingApp;
  int poolsAtApplication = -1, poolsAtPlayer = -1;
};

TEST(MacAutoreleasePool, SetUpBeforeTheLoopRunsInAPoolThatIsGoneWhenTheLoopRuns) {
  PoolWatchingPlatform on;
  gPushes = 0;
  ::testing::internal::CaptureStdout();
  int status = runEntry(on, {"tvsender", "http://127.0.0.1/live.m3u8"});
  (void)::testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(on.poolsAtApplication, 1);
  EXPECT_EQ(on.poolsAtPlayer, 1);  // the controller's objects
  EXPECT_EQ(on.watchingApp.poolsAtRun, 0);
  EXPECT_EQ(gOpenPools, 0);
  EXPECT_GE(gPushes, 1);
}

TEST(MacAutoreleasePool, ARefusedStartPopsItsPoolToo) {
  fake::Platform on;
  ::testing::internal::CaptureStdout();
  int status = runEntry(on, {"tvsender"});
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, "{\"state\":\"error\",\"error\":\"No stream address given\"}\n");
  EXPECT_EQ(gOpenPools, 0);
}

}  // namespace
}  // namespace tvsender
