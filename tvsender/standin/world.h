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
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/mutex.h"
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

  void start() override EXCLUDES(mu_);

  void setPlayer(std::weak_ptr<ControlledPlayer> player) override EXCLUDES(mu_);
  void addDetector(std::weak_ptr<ControlledDetector> detector) override EXCLUDES(mu_);
  void setWindow(std::weak_ptr<ControlledWindow> window) override EXCLUDES(mu_);

  bool scriptItem(std::weak_ptr<ControlledItem> item) override EXCLUDES(mu_);
  void openRouteList() override EXCLUDES(mu_);
  bool hasRoutes() const override EXCLUDES(mu_);

  std::vector<platform::TimeRange> seekable() const override EXCLUDES(mu_);
  platform::MediaTime currentTime() const override EXCLUDES(mu_);
  void setCurrentTime(platform::MediaTime time) override EXCLUDES(mu_);

 private:
  World();
  void later(double seconds, std::function<void()> work) EXCLUDES(mu_);
  // Runs the timed work in turn, each outside the lock: work may ask for more.
  void backgroundLoop() EXCLUDES(mu_);
  void pollControl() EXCLUDES(mu_);
  void apply(const Json& op, const std::string& line) EXCLUDES(mu_);
  void changeDevices(int delta) EXCLUDES(mu_);

  // Fixed after construction.
  std::vector<platform::Rect> screens_;
  double launchDelay_ = 0;
  bool externalAtStart_ = false;
  std::optional<std::vector<ItemScript>> scripts_;
  std::string controlPath_;

  mutable base::Mutex mu_;
  base::CondVar wake_;
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> timed_ GUARDED_BY(mu_);
  int devices_ GUARDED_BY(mu_) = 0;
  bool listOpen_ GUARDED_BY(mu_) = false;
  std::vector<platform::TimeRange> seekable_ GUARDED_BY(mu_);
  platform::MediaTime currentTime_ GUARDED_BY(mu_) = platform::MediaTime::make(0, 600);
  size_t nextScript_ GUARDED_BY(mu_) = 0;
  int nextScriptRepeat_ GUARDED_BY(mu_) = 0;
  std::weak_ptr<ControlledPlayer> player_ GUARDED_BY(mu_);
  std::vector<std::weak_ptr<ControlledDetector>> detectors_ GUARDED_BY(mu_);
  std::weak_ptr<ControlledWindow> window_ GUARDED_BY(mu_);

  // Whether the control channel holds the main thread (holdMain, releaseMain).
  base::Mutex holdMu_;
  base::CondVar holdWake_;
  bool held_ GUARDED_BY(holdMu_) = false;

  // The world thread's alone (pollControl).
  off_t controlOffset_ = 0;
  std::string controlPartial_;
  // The main thread's alone.
  bool started_ = false;
};

}  // namespace tvsender::standin
