// The stand-in's platform objects. Each journals what the caster asks of it; the world
// (world.h) reaches them to play the part of the user, the network and AirPlay.
#pragma once

#include <signal.h>
#include <uv.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "tvsender/platform/application.h"
#include "tvsender/platform/dispatch.h"
#include "tvsender/standin/observers.h"
#include "tvsender/platform/player.h"
#include "tvsender/platform/route_detector.h"
#include "tvsender/platform/route_picker.h"
#include "tvsender/platform/window.h"

namespace tvsender::standin {

// Must be owned by a shared_ptr before it is observed or its status changes: both paths use
// shared_from_this(), which throws std::bad_weak_ptr otherwise. Handlers receive that shared
// pointer, so the item stays alive while they run.
class PlayerItem : public platform::PlayerItem, public std::enable_shared_from_this<PlayerItem> {
 public:
  PlayerItem(int id, std::string url) : id_(id), url_(std::move(url)) {}

  void setPreferredForwardBufferDuration(double seconds) override;
  void setAutomaticallyPreservesTimeOffsetFromLive(bool preserve) override;
  void setConfiguredTimeOffsetFromLive(platform::MediaTime offset) override;
  platform::PlayerItemStatus status() const override;
  std::optional<std::string> errorDescription() const override;
  std::vector<platform::TimeRange> seekableTimeRanges() const override;
  platform::Observation observeStatus(unsigned options,
                                      std::function<void(const std::shared_ptr<platform::PlayerItem>&)> handler) override;

  int id() const { return id_; }
  const std::string& url() const { return url_; }
  // The world's side: changes the status and notifies on the calling thread.
  void changeStatus(platform::PlayerItemStatus status, std::optional<std::string> error);
  // Set when the item leaves the player: an unfinished load gives up.
  std::atomic<bool> abandoned{false};

 private:
  // Fixed at construction like url_, so both can be read from any thread without mu_.
  const int id_;
  const std::string url_;
  // Guards status_ and error_, which changeStatus() writes together. It is mutable so that the
  // const getters can lock it.
  mutable std::mutex mu_;
  platform::PlayerItemStatus status_ = platform::PlayerItemStatus::Unknown;
  std::optional<std::string> error_;
  // Has a lock of its own and is notified with mu_ released, so a handler can call status()
  // without deadlock.
  Observers<platform::PlayerItem> statusObservers_;
};

class Player : public platform::Player, public std::enable_shared_from_this<Player> {
 public:
  // The starting value reaches no observer as a change. A caller learns it from
  // isExternalPlaybackActive() or by observing with the initial option.
  explicit Player(bool externalActive) : external_(externalActive) {}

  void setAllowsExternalPlayback(bool allow) override;
  void setAutomaticallyWaitsToMinimizeStalling(bool wait) override;
  void setVolume(float volume) override;
  float volume() const override;
  void replaceCurrentItem(std::shared_ptr<platform::PlayerItem> item) override;
  std::shared_ptr<platform::PlayerItem> currentItem() const override;
  void play() override;
  void pause() override;
  platform::MediaTime currentTime() const override;
  void seek(platform::MediaTime to) override;
  bool isExternalPlaybackActive() const override;
  platform::Observation observeExternalPlaybackActive(
      unsigned options, std::function<void(const std::shared_ptr<platform::Player>&)> handler) override;

  // The world's side: AirPlay playback starts or ends; notifies on the calling thread.
  void changeExternalPlayback(bool active);
  // Gives the concrete type where currentItem() gives the interface. The returned pointer keeps
  // the item alive even if another thread replaces it meanwhile.
  std::shared_ptr<PlayerItem> standinItem() const;

 private:
  // Guards volume_, external_ and item_. It must not be held while observers are notified, because
  // their handlers may call the getters that lock it.
  mutable std::mutex mu_;
  float volume_ = 1.0f;
  bool external_;
  // Null until an item is installed, and null again after replaceCurrentItem(nullptr).
  std::shared_ptr<PlayerItem> item_;
  Observers<platform::Player> externalObservers_;
};

// Keeps no route count of its own: the answer is worked out from enabled_ and the world at each
// call. Observing and notifying need a shared_ptr owner, as for the player.
class RouteDetector : public platform::RouteDetector, public std::enable_shared_from_this<RouteDetector> {
 public:
  void setRouteDetectionEnabled(bool enabled) override;
  bool multipleRoutesDetected() const override;
  platform::Observation observeMultipleRoutesDetected(
      unsigned options, std::function<void(const std::shared_ptr<platform::RouteDetector>&)> handler) override;

  // The world's side: called after the number of devices changed, on the world's thread.
  void devicesChanged(bool hadRoutes, bool hasRoutes);

 private:
  // Atomic because the caster sets it while the world's thread reads it in devicesChanged(). It
  // starts false, so no routes are reported until detection is enabled.
  std::atomic<bool> enabled_{false};
  Observers<platform::RouteDetector> observers_;
};

// A plain container view.
class ContainerView : public platform::View {
 public:
  // The children are set here once. subviews() returns a copy of the list, but the views in it are
  // shared with this container.
  explicit ContainerView(std::vector<std::shared_ptr<platform::View>> children) : children_(std::move(children)) {}
  std::vector<std::shared_ptr<platform::View>> subviews() const override { return children_; }

 private:
  std::vector<std::shared_ptr<platform::View>> children_;
};

// The route button: a click opens the route list.
class RouteButton : public platform::Button {
 public:
  // A leaf: the empty list ends a walk down the view tree.
  std::vector<std::shared_ptr<platform::View>> subviews() const override { return {}; }
  void performClick() override;
};

class RoutePicker : public platform::RoutePickerView {
 public:
  // The frame is not stored. The constructor's work is to build the container and the button
  // inside it.
  explicit RoutePicker(platform::Rect frame);
  std::vector<std::shared_ptr<platform::View>> subviews() const override { return {box_}; }
  void setPlayer(std::shared_ptr<platform::Player> player) override;
  void setRoutePickerButtonBordered(bool bordered) override;
  void setRoutePickerButtonColor(platform::Color color, platform::ButtonState state) override;

 private:
  // The button sits one level down, inside a container, as on the real platform.
  std::shared_ptr<platform::View> box_;
  // Shared ownership: the picker keeps the player alive until another one, or null, is set.
  std::shared_ptr<platform::Player> player_;
};

// Holds no mutex, unlike Player, so its state relies on callers staying on one thread. close()
// names the main thread as that one.
class Window : public platform::Window, public std::enable_shared_from_this<Window> {
 public:
  explicit Window(platform::Rect frame) : frame_(frame) {}
  void setReleasedWhenClosed(bool released) override;
  void setDelegate(std::weak_ptr<platform::WindowDelegate> delegate) override;
  void setOpaque(bool opaque) override;
  void setBackgroundColor(platform::Color color) override;
  void setHasShadow(bool shadow) override;
  void setAppearance(platform::Appearance appearance) override;
  void setContentView(std::shared_ptr<platform::View> view) override;
  void setLevel(int level) override;
  void setCollectionBehavior(unsigned behavior) override;
  void orderFrontRegardless() override;
  void center() override;
  void setFrame(platform::Rect frame, bool display) override;
  platform::Rect frame() const override { return frame_; }

  // The world's side, main thread: the window closes.
  void close();

 private:
  platform::Rect frame_;
  bool closed_ = false;
  // Weak, so a delegate that owns the window forms no ownership cycle. It has to be locked and
  // checked for null before each use.
  std::weak_ptr<platform::WindowDelegate> delegate_;
  std::shared_ptr<platform::View> content_;
};

// Moves from suspended to resumed once and never back. Destruction depends on that state: a handle
// that was never started is closed, a started one is kept.
class SignalSource : public platform::SignalSource {
 public:
  explicit SignalSource(int signal);
  ~SignalSource() override;
  void setEventHandler(std::function<void()> handler) override;
  void resume() override;

 private:
  // Static because libuv takes a plain function pointer. It finds the object through handle->data,
  // which the destructor sets to null.
  static void onSignal(uv_signal_t* handle, int signal);
  const int signal_;
  // Allocated separately because it outlives this object: uv_close() completes later on the loop
  // and its callback does the delete, while a resumed handle is retained for good.
  uv_signal_t* handle_;
  std::function<void()> handler_;
  // Makes a second resume() return at once and tells the destructor which way to dispose of
  // handle_.
  bool resumed_ = false;
  struct sigaction before_ {};
};

class Application : public platform::Application {
 public:
  void setDelegate(std::weak_ptr<platform::ApplicationDelegate> delegate) override;
  void setActivationPolicy(platform::ActivationPolicy policy) override;
  void run() override;
  void activateIgnoringOtherApps(bool flag) override;
  // Control does not come back to the caller, so code placed after a call is not reached.
  [[noreturn]] void terminate() override;

 private:
  // Does not keep the delegate alive; whoever sets it has to hold a shared_ptr to it for as long
  // as its callbacks are wanted.
  std::weak_ptr<platform::ApplicationDelegate> delegate_;
  bool launched_ = false;
};

}  // namespace tvsender::standin
