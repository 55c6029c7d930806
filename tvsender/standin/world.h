// The simulated world around the stand-in: the screens, the AirPlay devices, the user in
// front of the route list, the network behind each scripted player item, and the stream's
// seekable ranges and current time. Described by the world file (TVSENDER_WORLD) and
// driven while the caster runs through the control channel (TVSENDER_CONTROL); both
// formats are in tvsender/standin/README.md. The stand-in's objects reach it only through
// world_access.h; it acts on them only through the interfaces declared there.
//
// Promises: instance() reads the world file on first use. Changes of route count and of
// scripted item status, and of external playback, are delivered from the world's own
// background thread; a window close is delivered on the main thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tvsender/standin/journal.h"
#include "tvsender/standin/world_access.h"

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

class World final : public WorldAccess {
 public:
  static World& instance();

  const std::vector<platform::Rect>& screens() const override { return screens_; }
  double launchDelay() const override { return launchDelay_; }
  bool externalPlaybackAtStart() const override { return externalAtStart_; }

  void start() override;

  void setPlayer(std::weak_ptr<ControlledPlayer> player) override;
  void addDetector(std::weak_ptr<ControlledDetector> detector) override;
  void setWindow(std::weak_ptr<ControlledWindow> window) override;

  bool scriptItem(std::weak_ptr<ControlledItem> item) override;
  void openRouteList() override;
  bool hasRoutes() const override;

  std::vector<platform::TimeRange> seekable() const override;
  platform::MediaTime currentTime() const override;
  void setCurrentTime(platform::MediaTime time) override;

 private:
  World();
  void later(double seconds, std::function<void()> work);
  void backgroundLoop();
  void pollControl();
  void apply(const Json& op, const std::string& line);
  void changeDevices(int delta);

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
  std::weak_ptr<ControlledPlayer> player_;
  std::vector<std::weak_ptr<ControlledDetector>> detectors_;
  std::weak_ptr<ControlledWindow> window_;
  off_t controlOffset_ = 0;
  std::string controlPartial_;
  bool started_ = false;
};

}  // namespace tvsender::standin
