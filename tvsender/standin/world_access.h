// What the stand-in's objects need from the simulated world, and nothing more: the world
// file's fixed settings, the simulated stream and route list, scripted item changes, and
// the registration through which the world's control operations reach the objects. The
// objects write to the world's journal through journal.h. The world itself (world.h) is
// known only to its own file.
//
// Promises: world() is the process's one world, made on first use, when it reads the
// world file. start() is called once, on the main thread; every other method may be called
// from any thread. The world holds the objects it acts on weakly and calls them from its
// own thread, except a window's close, which it delivers on the main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tvsender/platform/media_time.h"
#include "tvsender/platform/player.h"
#include "tvsender/platform/window.h"

namespace tvsender::standin {

// A player item whose status the world changes, by script or through the control channel.
class ControlledItem {
 public:
  virtual ~ControlledItem() = default;
  // Changes the status and notifies on the calling thread.
  virtual void changeStatus(platform::PlayerItemStatus status, std::optional<std::string> error) = 0;
  // Whether the item has left its player (a script then leaves it alone).
  virtual bool isAbandoned() const = 0;
};

// The player as the control channel drives it.
class ControlledPlayer {
 public:
  virtual ~ControlledPlayer() = default;
  // AirPlay playback starts or ends; notifies on the calling thread.
  virtual void changeExternalPlayback(bool active) = 0;
  // The current item; nothing when the player has none.
  virtual std::shared_ptr<ControlledItem> currentControlledItem() const = 0;
};

// A route detector, told after the number of AirPlay devices changed.
class ControlledDetector {
 public:
  virtual ~ControlledDetector() = default;
  virtual void devicesChanged(bool hadRoutes, bool hasRoutes) = 0;
};

// The route window, closed by the control channel (main thread).
class ControlledWindow {
 public:
  virtual ~ControlledWindow() = default;
  virtual void close() = 0;
};

class WorldAccess {
 public:
  virtual ~WorldAccess() = default;

  // Fixed by the world file.
  virtual const std::vector<platform::Rect>& screens() const = 0;
  virtual double launchDelay() const = 0;
  virtual bool externalPlaybackAtStart() const = 0;

  // Starts the world's thread and the control channel.
  virtual void start() = 0;

  // The objects the control channel acts on.
  virtual void setPlayer(std::weak_ptr<ControlledPlayer> player) = 0;
  virtual void addDetector(std::weak_ptr<ControlledDetector> detector) = 0;
  virtual void setWindow(std::weak_ptr<ControlledWindow> window) = 0;

  // An item became a player's current item. True when the world file scripts the items:
  // the next script then changes this one's status from the world's thread. False in the
  // default world, where the item is loaded for real.
  virtual bool scriptItem(std::weak_ptr<ControlledItem> item) = 0;

  // The route button was clicked: the route list opens.
  virtual void openRouteList() = 0;
  // Whether at least one AirPlay device exists.
  virtual bool hasRoutes() const = 0;

  // The simulated stream.
  virtual std::vector<platform::TimeRange> seekable() const = 0;
  virtual platform::MediaTime currentTime() const = 0;
  virtual void setCurrentTime(platform::MediaTime time) = 0;
};

WorldAccess& world();

}  // namespace tvsender::standin
