// Each callback the driver makes on its own thread opens one autorelease pool there and
// closes it before it returns, with the macOS side of the pool (autorelease_pool_macos.cpp)
// over stand-in runtime calls that count per thread.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "cardbridge/capture/capture_callback.h"
#include "tests/cardbridge/capture/fake_capture.h"
#include "tests/cardbridge/objc_pool_standin.h"

namespace cardbridge {

namespace {

TEST(CallbackPoolThreadsTest, EachCaptureCallbackHasItsOwnPool) {
  fakes::FakeInput<0> input;
  auto adapter = std::make_unique<InImpl<IDeckLinkInput>>(&input);
  fakes::Sink sink;
  Capture* capture = new Capture(*adapter, 0, sink.io());
  objc_pool_standin::Counts seen;
  std::thread driver([&] {
    capture->VideoInputFrameArrived(nullptr, nullptr);
    capture->VideoInputFormatChanged(bmdVideoInputDisplayModeChanged, nullptr, 0);
    seen = objc_pool_standin::counts();
  });
  driver.join();
  capture->Release();
  EXPECT_EQ(seen.pushed, 2);
  EXPECT_EQ(seen.popped, 2);
  EXPECT_EQ(seen.wrongPops, 0);
  EXPECT_EQ(seen.open, 0);
}

}  // namespace

}  // namespace cardbridge
