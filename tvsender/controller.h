// The caster's controller: the whole of its running state, the application's and the
// route window's delegate.
//
// Promises: created once by the entry with the parsed launch arguments; every method runs
// on the main thread: the platform's notices (route count, item status, external
// playback), on whatever thread they come, are handed to the main queue, except the
// initial route count, which set-up reports itself. Handlers it installs refer to it
// weakly (they do nothing once it is gone), except the pending retry, which keeps it alive
// until it has run.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tvsender/owner_watch.h"
#include "tvsender/platform/platform.h"
#include "tvsender/say.h"

namespace tvsender {

class Controller : public platform::ApplicationDelegate,
                   public platform::WindowDelegate,
                   public std::enable_shared_from_this<Controller> {
 public:
  // Status lines go to `out` (standard output unless a test hands in its own).
  Controller(platform::Platform& platform, platform::Url url, std::optional<int32_t> owner,
             std::optional<std::string> anchor, StatusOut& out = standardStatus());

  void applicationDidFinishLaunching() override;
  void applicationWillTerminate() override;
  void windowWillClose() override;

  // Makes, configures and installs a new item for `url` and observes its status.
  void load();
  // Moves the window over the anchor rectangle, or centres it.
  void place();
  // Places and raises the window, clicks the route button and reports the list.
  void showList();

  int64_t failedItems() const { return tries.load(); }

 private:
  void itemStatusChanged(const std::shared_ptr<platform::PlayerItem>& item);
  void externalPlaybackChanged(const std::shared_ptr<platform::Player>& player);
  void routesChanged(bool routes);

  platform::Platform& platform;
  StatusOut& out;
  platform::Url url;
  std::optional<int32_t> owner;
  std::unique_ptr<platform::SignalSource> term;
  std::unique_ptr<platform::SignalSource> pick;
  std::shared_ptr<platform::Player> player;
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<platform::RoutePickerView> picker;
  platform::Observation obs;
  platform::Observation itemObs;
  platform::Observation routeObs;
  std::shared_ptr<platform::RouteDetector> detector;
  std::optional<std::string> anchor;
  // Failed items since start. Changed only by the item-status handler on the main thread;
  // never reset. Atomic so that a test may read it from anywhere.
  std::atomic<int64_t> tries{0};
  // The route count last written (main thread).
  std::optional<bool> lastRoutes;
  // The host, when its process id was given.
  std::unique_ptr<OwnerWatch> ownerWatch;
};

// Signal numbers as the host sends them.
constexpr int kTerminateSignal = 15;
constexpr int kPickSignal = 30;
// Failures after which the stream is reported and no longer reloaded.
constexpr int64_t kRetryLimit = 21;
constexpr double kRetryPauseSeconds = 1.5;
constexpr double kFirstListDelaySeconds = 0.8;
constexpr double kOwnerWatchSeconds = 2.0;

}  // namespace tvsender
