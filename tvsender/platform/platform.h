// The platform services the caster creates objects from, gathered behind one interface so
// that the controller never names an implementation and tests can hand it a fake.
//
// Promises: every method is called on the main thread except mainQueueAsync and
// mainQueueAsyncAfter, which any thread may call. defaultPlatform() is the build's own
// implementation; it creates nothing until first asked.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "tvsender/platform/application.h"
#include "tvsender/platform/dispatch.h"
#include "tvsender/platform/player.h"
#include "tvsender/platform/route_detector.h"
#include "tvsender/platform/route_picker.h"
#include "tvsender/platform/url.h"
#include "tvsender/platform/window.h"

namespace tvsender::platform {

class Platform {
 public:
  virtual ~Platform() = default;

  // The one application object, created on first call.
  virtual Application& sharedApplication() = 0;

  virtual std::shared_ptr<Player> makePlayer() = 0;
  virtual std::shared_ptr<PlayerItem> makePlayerItem(const Url& url) = 0;
  virtual std::shared_ptr<RouteDetector> makeRouteDetector() = 0;
  virtual std::shared_ptr<Window> makeWindow(Rect contentRect, unsigned styleMask, int backing,
                                             bool defer) = 0;
  virtual std::shared_ptr<RoutePickerView> makeRoutePicker(Rect frame) = 0;
  // Frames of the screens; the first one starts at the global origin. May be empty.
  virtual std::vector<Rect> screens() = 0;

  // A source for `signal`, targeting the main queue, suspended and without a handler.
  virtual std::unique_ptr<SignalSource> makeSignalSource(int signal) = 0;
  virtual void mainQueueAsync(std::function<void()> work) = 0;
  virtual void mainQueueAsyncAfter(double seconds, std::function<void()> work) = 0;
  // Runs `tick` on the main run loop every `interval` seconds until the process ends.
  virtual void scheduleRepeatingTimer(double interval, std::function<void()> tick) = 0;
};

Platform& defaultPlatform();

}  // namespace tvsender::platform
