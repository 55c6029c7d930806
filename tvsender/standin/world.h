// The simulated world around the stand-in: the screens, the AirPlay devices, the user in
// front of the route list, the network behind each player item, and the stream's
// seekable ranges and current time. Described by the world file (TVSENDER_WORLD) and
// driven while the caster runs through the control channel (TVSENDER_CONTROL); both
// formats are in tvsender/standin/README.md.
//
// Promises: instance() reads the world file on first use. Changes of route count and item
// status, and of external playback, are delivered from the world's own background thread;
// a window close is delivered on the main thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tvsender/standin/journal.h"
#include "tvsender/standin/objects.h"

namespace tvsender::standin {

struct ItemEvent {
  double after = 0;  // seconds after the item was made
  platform::PlayerItemStatus status = platform::PlayerItemStatus::Unknown;
  std::optional<std::string> error;
};

struct ItemScript {
  int repeat = 1;
  std::vector<ItemEvent> events;
};

class World {
 public:
  static World& instance();

  // Fixed by the world file.
  const std::vector<platform::Rect>& screens() const { return screens_; }
  double launchDelay() const { return launchDelay_; }
  bool externalPlaybackAtStart() const { return externalAtStart_; }

  // Starts the background thread and the control channel (main thread, once).
  void start();

  // Registry of the live objects the world acts on.
  void setPlayer(const std::shared_ptr<Player>& player);
  void addDetector(const std::shared_ptr<RouteDetector>& detector);
  void setWindow(const std::shared_ptr<Window>& window);

  // An item a player took starts loading: scripted, or fetched for real through libcurl.
  void itemBecameCurrent(const std::shared_ptr<PlayerItem>& item);
  // The route button was clicked.
  void openRouteList();

  bool hasRoutes() const;
  std::vector<platform::TimeRange> seekable() const;
  platform::MediaTime currentTime() const;
  void setCurrentTime(platform::MediaTime time);

 private:
  World();
  void later(double seconds, std::function<void()> work);
  void backgroundLoop();
  void pollControl();
  void apply(const Json& op, const std::string& line);
  void changeDevices(int delta);
  void loaderLoop();

  // Fixed after construction.
  std::vector<platform::Rect> screens_;
  double launchDelay_ = 0;
  bool externalAtStart_ = false;
  std::optional<std::vector<ItemScript>> scripts_;
  std::string controlPath_;

  mutable std::mutex mu_;
  std::condition_variable wake_;
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> timed_;
  int devices_ = 0;
  bool listOpen_ = false;
  std::vector<platform::TimeRange> seekable_;
  platform::MediaTime currentTime_ = platform::MediaTime::make(0, 600);
  size_t nextScript_ = 0;
  int nextScriptRepeat_ = 0;
  std::weak_ptr<Player> player_;
  std::vector<std::weak_ptr<RouteDetector>> detectors_;
  std::weak_ptr<Window> window_;
  std::deque<std::weak_ptr<PlayerItem>> toLoad_;
  std::condition_variable loadWake_;
  off_t controlOffset_ = 0;
  std::string controlPartial_;
  bool started_ = false;
};

}  // namespace tvsender::standin
