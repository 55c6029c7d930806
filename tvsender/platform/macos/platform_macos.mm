// The macOS platform: the object factory, the main queue and delayed work on the main
// dispatch queue, and repeating timers on the main run loop.
#import <Foundation/Foundation.h>

#include <dispatch/dispatch.h>

#include "tvsender/platform/macos/objects_macos.h"
#include "tvsender/platform/platform.h"

namespace tvsender::macos {
namespace {

class MacPlatform : public platform::Platform {
 public:
  platform::Application& sharedApplication() override { return macos::sharedApplication(); }
  std::shared_ptr<platform::Player> makePlayer() override { return macos::makePlayer(); }
  std::shared_ptr<platform::PlayerItem> makePlayerItem(const platform::Url& url) override {
    return macos::makePlayerItem(url);
  }
  std::shared_ptr<platform::RouteDetector> makeRouteDetector() override { return macos::makeRouteDetector(); }
  std::shared_ptr<platform::Window> makeWindow(platform::Rect contentRect, unsigned styleMask, int backing,
                                               bool defer) override {
    return macos::makeWindow(contentRect, styleMask, backing, defer);
  }
  std::shared_ptr<platform::RoutePickerView> makeRoutePicker(platform::Rect frame) override {
    return macos::makeRoutePicker(frame);
  }
  std::vector<platform::Rect> screens() override { return macos::screens(); }
  std::unique_ptr<platform::SignalSource> makeSignalSource(int signal) override {
    return macos::makeSignalSource(signal);
  }

  void mainQueueAsync(std::function<void()> work) override {
    dispatch_async(dispatch_get_main_queue(), ^{
      work();
    });
  }

  void mainQueueAsyncAfter(double seconds, std::function<void()> work) override {
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(seconds * NSEC_PER_SEC)),
                   dispatch_get_main_queue(), ^{
                     work();
                   });
  }

  void scheduleRepeatingTimer(double interval, std::function<void()> tick) override {
    NSTimer* timer = [NSTimer scheduledTimerWithTimeInterval:interval
                                                     repeats:YES
                                                       block:^(NSTimer*) {
                                                         tick();
                                                       }];
    // Scheduled in the default mode only, a timer would pause while the route list (a menu)
    // is open; the common modes keep the owner watch ticking then too.
    [[NSRunLoop mainRunLoop] addTimer:timer forMode:NSRunLoopCommonModes];
  }
};

}  // namespace
}  // namespace tvsender::macos

namespace tvsender::platform {

Platform& defaultPlatform() {
  static Platform* platform = new macos::MacPlatform;
  return *platform;
}

}  // namespace tvsender::platform
