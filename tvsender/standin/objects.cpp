/*
 * Implements the platform's player, route, window, signal and application objects for a simulated
 * machine. Many setters only leave a journal entry; the rest of the state sits in the object or is
 * asked of the one World. Changes from outside are stored first and then passed to observers or to
 * weakly held delegates. The player and its items guard their fields with a mutex and release it
 * before journalling or notifying, while the window, picker and application take no lock and
 * depend on main-thread use.
 */
#include "tvsender/standin/objects.h"

#include <cstdlib>

#include "tvsender/platform/event_loop_uv.h"
#include "tvsender/standin/journal.h"
#include "tvsender/standin/world.h"

namespace tvsender::standin {
namespace {

const char* colorName(platform::Color) { return "clear"; }

}  // namespace

// ---- player items

void PlayerItem::setPreferredForwardBufferDuration(double seconds) {
  journal({{"call", "item.setPreferredForwardBufferDuration"}, {"item", id_}, {"seconds", seconds}});
}

void PlayerItem::setAutomaticallyPreservesTimeOffsetFromLive(bool preserve) {
  journal({{"call", "item.setAutomaticallyPreservesTimeOffsetFromLive"}, {"item", id_}, {"value", preserve}});
}

void PlayerItem::setConfiguredTimeOffsetFromLive(platform::MediaTime offset) {
  Json entry{{"call", "item.setConfiguredTimeOffsetFromLive"}, {"item", id_}};
  entry["time"] = toJson(offset);
  journal(entry);
}

platform::PlayerItemStatus PlayerItem::status() const {
  std::lock_guard<std::mutex> lock(mu_);
  return status_;
}

std::optional<std::string> PlayerItem::errorDescription() const {
  std::lock_guard<std::mutex> lock(mu_);
  return error_;
}

// The ranges belong to the world, not to the item, so every item reports the same ones whatever
// its status.
std::vector<platform::TimeRange> PlayerItem::seekableTimeRanges() const { return World::instance().seekable(); }

platform::Observation PlayerItem::observeStatus(
    unsigned options, std::function<void(const std::shared_ptr<platform::PlayerItem>&)> handler) {
  journal({{"call", "item.observeStatus"}, {"item", id_}, {"options", options}});
  // shared_from_this() needs the item to be owned by a shared_ptr already; on an item held any
  // other way it throws std::bad_weak_ptr.
  return statusObservers_.add(options, std::move(handler), shared_from_this());
}

void PlayerItem::changeStatus(platform::PlayerItemStatus status, std::optional<std::string> error) {
  {
    // Stored before the notification, so a handler that asks for the status or error reads the new
    // values. The scope must end before notify(): those getters lock mu_ too, and a handler
    // running on this thread would deadlock.
    std::lock_guard<std::mutex> lock(mu_);
    status_ = status;
    // Replaced on each change, so becoming ready with no error also clears an earlier failure's
    // text.
    error_ = error;
  }
  Json entry{{"event", "item.status"}, {"item", id_}, {"status", static_cast<int>(status)}};
  if (error) entry["error"] = *error;
  journal(entry);
  statusObservers_.notify(shared_from_this());
}

// ---- the player

void Player::setAllowsExternalPlayback(bool allow) {
  journal({{"call", "player.setAllowsExternalPlayback"}, {"value", allow}});
}

void Player::setAutomaticallyWaitsToMinimizeStalling(bool wait) {
  journal({{"call", "player.setAutomaticallyWaitsToMinimizeStalling"}, {"value", wait}});
}

void Player::setVolume(float volume) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    volume_ = volume;
  }
  journal({{"call", "player.setVolume"}, {"value", volume}});
}

float Player::volume() const {
  std::lock_guard<std::mutex> lock(mu_);
  return volume_;
}

void Player::replaceCurrentItem(std::shared_ptr<platform::PlayerItem> item) {
  // An item of another implementation casts to null and is then treated like a null argument: the
  // player ends up with no current item and the journal shows null.
  auto next = std::dynamic_pointer_cast<PlayerItem>(item);
  std::shared_ptr<PlayerItem> previous;
  {
    std::lock_guard<std::mutex> lock(mu_);
    previous = std::move(item_);
    item_ = next;
  }
  // The mark stops a load that is still queued or running for the outgoing item. Installing the
  // current item again must not set it, hence the comparison. Nothing here clears the mark, so an
  // item put back after being replaced is not loaded again.
  if (previous && previous != next) previous->abandoned = true;
  Json entry{{"call", "player.replaceCurrentItem"}};
  entry["item"] = next ? Json(next->id()) : Json(nullptr);
  journal(entry);
  // As on the real platform, an item starts loading only once a player has it, and not
  // before the main thread has finished what it is doing: whoever installs an item and
  // then observes it in the same main-thread turn sees every change.
  if (next) {
    // Held weakly so that the queued work does not keep a dropped item alive. If A is installed
    // and then B in the same main-thread turn, both posts run later, but A is already abandoned
    // and only B reaches the world.
    std::weak_ptr<PlayerItem> weak = next;
    platform::EventLoop::instance().post([weak] {
      if (auto item = weak.lock(); item && !item->abandoned) World::instance().itemBecameCurrent(item);
    });
  }
}

std::shared_ptr<platform::PlayerItem> Player::currentItem() const { return standinItem(); }

std::shared_ptr<PlayerItem> Player::standinItem() const {
  std::lock_guard<std::mutex> lock(mu_);
  return item_;
}

void Player::play() { journal({{"call", "player.play"}}); }

void Player::pause() { journal({{"call", "player.pause"}}); }

// The playback position lives in the world, which seek() writes and this reads back, so it does
// not depend on the current item and survives replacing it.
platform::MediaTime Player::currentTime() const { return World::instance().currentTime(); }

void Player::seek(platform::MediaTime to) {
  Json entry{{"call", "player.seek"}};
  entry["time"] = toJson(to);
  journal(entry);
  World::instance().setCurrentTime(to);
}

bool Player::isExternalPlaybackActive() const {
  std::lock_guard<std::mutex> lock(mu_);
  return external_;
}

platform::Observation Player::observeExternalPlaybackActive(
    unsigned options, std::function<void(const std::shared_ptr<platform::Player>&)> handler) {
  journal({{"call", "player.observeExternalPlaybackActive"}, {"options", options}});
  return externalObservers_.add(options, std::move(handler), shared_from_this());
}

void Player::changeExternalPlayback(bool active) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Compared and stored under one hold of the lock, so two threads reporting the same change
    // produce one journal entry and one notification.
    if (external_ == active) return;
    external_ = active;
  }
  journal({{"event", "externalPlayback"}, {"active", active}});
  externalObservers_.notify(shared_from_this());
}

// ---- the route detector

void RouteDetector::setRouteDetectionEnabled(bool enabled) {
  enabled_ = enabled;
  journal({{"call", "detector.setRouteDetectionEnabled"}, {"value", enabled}});
}

// Reads as false until detection is enabled, even when the world already has routes.
bool RouteDetector::multipleRoutesDetected() const { return enabled_ && World::instance().hasRoutes(); }

platform::Observation RouteDetector::observeMultipleRoutesDetected(
    unsigned options, std::function<void(const std::shared_ptr<platform::RouteDetector>&)> handler) {
  journal({{"call", "detector.observeMultipleRoutesDetected"}, {"options", options}});
  return observers_.add(options, std::move(handler), shared_from_this());
}

void RouteDetector::devicesChanged(bool hadRoutes, bool hasRoutes) {
  // Observers hear only of a change in the answer, not in the number of devices: going from no
  // routes to some notifies, while a second device joining the first (true to true) does not.
  if (enabled_ && hadRoutes != hasRoutes) observers_.notify(shared_from_this());
}

// ---- views, the route button and the picker

void RouteButton::performClick() {
  journal({{"call", "button.performClick"}});
  // The click has no effect of its own on the player; what follows from opening the list is up to
  // the world.
  World::instance().openRouteList();
}

RoutePicker::RoutePicker(platform::Rect) {
  // The button sits inside a container rather than being the box itself, so code looking for it
  // has to walk down the view tree.
  box_ = std::make_shared<ContainerView>(std::vector<std::shared_ptr<platform::View>>{std::make_shared<RouteButton>()});
}

void RoutePicker::setPlayer(std::shared_ptr<platform::Player> player) {
  player_ = std::move(player);
  journal({{"call", "picker.setPlayer"}, {"player", player_ != nullptr}});
}

void RoutePicker::setRoutePickerButtonBordered(bool bordered) {
  journal({{"call", "picker.setRoutePickerButtonBordered"}, {"value", bordered}});
}

void RoutePicker::setRoutePickerButtonColor(platform::Color color, platform::ButtonState state) {
  journal({{"call", "picker.setRoutePickerButtonColor"}, {"color", colorName(color)},
           {"state", static_cast<int>(state)}});
}

// ---- the window

void Window::setReleasedWhenClosed(bool released) {
  journal({{"call", "window.setReleasedWhenClosed"}, {"value", released}});
}

void Window::setDelegate(std::weak_ptr<platform::WindowDelegate> delegate) {
  delegate_ = std::move(delegate);
  // Checks the member because the parameter was moved from and is empty by now. A delegate that
  // has already died is journalled as not set.
  journal({{"call", "window.setDelegate"}, {"set", !delegate_.expired()}});
}

void Window::setOpaque(bool opaque) { journal({{"call", "window.setOpaque"}, {"value", opaque}}); }

void Window::setBackgroundColor(platform::Color color) {
  journal({{"call", "window.setBackgroundColor"}, {"color", colorName(color)}});
}

void Window::setHasShadow(bool shadow) { journal({{"call", "window.setHasShadow"}, {"value", shadow}}); }

void Window::setAppearance(platform::Appearance) {
  journal({{"call", "window.setAppearance"}, {"name", "NSAppearanceNameDarkAqua"}});
}

void Window::setContentView(std::shared_ptr<platform::View> view) {
  content_ = std::move(view);
  // The cast only chooses the name in the journal; a null view gives a null cast and is written as
  // "view".
  bool picker = std::dynamic_pointer_cast<platform::RoutePickerView>(content_) != nullptr;
  journal({{"call", "window.setContentView"}, {"view", picker ? "routePicker" : "view"}});
}

void Window::setLevel(int level) { journal({{"call", "window.setLevel"}, {"value", level}}); }

void Window::setCollectionBehavior(unsigned behavior) {
  journal({{"call", "window.setCollectionBehavior"}, {"value", behavior}});
}

void Window::orderFrontRegardless() { journal({{"call", "window.orderFrontRegardless"}}); }

void Window::center() {
  const auto& screens = World::instance().screens();
  // With no screens the frame stays as it was, and the call is still journalled. Otherwise the
  // spare space is halved on each axis: a 400 by 300 window on a 1920 by 1080 screen at the origin
  // lands at x = 760, y = 390.
  if (!screens.empty()) {
    const platform::Rect& s = screens.front();
    frame_.x = s.x + (s.width - frame_.width) / 2;
    frame_.y = s.y + (s.height - frame_.height) / 2;
  }
  Json entry{{"call", "window.center"}};
  entry["frame"] = toJson(frame_);
  journal(entry);
}

void Window::setFrame(platform::Rect frame, bool display) {
  frame_ = frame;
  Json entry{{"call", "window.setFrame"}};
  entry["frame"] = toJson(frame);
  entry["display"] = display;
  journal(entry);
}

void Window::close() {
  if (closed_) return;
  // Set before the delegate is told, so a delegate that closes the window again from
  // windowWillClose returns at the check above instead of recursing.
  closed_ = true;
  journal({{"event", "window.closed"}});
  if (auto delegate = delegate_.lock()) delegate->windowWillClose();
}

// ---- signal sources

namespace {
// Sources dropped after they were resumed: their handles keep the signal from ever taking
// its default action again (libuv would put the default back on close).
std::vector<uv_signal_t*>* gRetiredSignals = new std::vector<uv_signal_t*>;
}  // namespace

SignalSource::SignalSource(int signal) : signal_(signal), handle_(new uv_signal_t) {
  // Initialising the handle installs nothing; the disposition changes only in resume().
  uv_signal_init(platform::EventLoop::instance().loop(), handle_);
  // The way back from libuv's C callback to this object; the destructor must clear it because the
  // handle can outlive the object.
  handle_->data = this;
  journal({{"call", "signal.new"}, {"signal", signal}});
}

SignalSource::~SignalSource() {
  // A retired handle may still fire; the null makes onSignal journal the signal and call nothing.
  handle_->data = nullptr;
  if (resumed_) {
    gRetiredSignals->push_back(handle_);
  } else {
    // uv_close finishes on a later loop turn and libuv uses the handle until then, so the memory
    // is freed in the close callback and not here.
    uv_close(reinterpret_cast<uv_handle_t*>(handle_),
             [](uv_handle_t* h) { delete reinterpret_cast<uv_signal_t*>(h); });
  }
}

void SignalSource::setEventHandler(std::function<void()> handler) {
  handler_ = std::move(handler);
  journal({{"call", "signal.setEventHandler"}, {"signal", signal_}});
}

void SignalSource::resume() {
  if (resumed_) return;
  // Also decides the handle's fate in the destructor: once resumed, it is retired and never
  // closed.
  resumed_ = true;
  // From here on libuv's own handler catches the signal on whatever thread the kernel
  // picks and hands it to the loop, whatever disposition (default or ignored) was set.
  uv_signal_start(handle_, &SignalSource::onSignal, signal_);
  journal({{"call", "signal.resume"}, {"signal", signal_}});
}

void SignalSource::onSignal(uv_signal_t* handle, int signal) {
  auto* self = static_cast<SignalSource*>(handle->data);
  journal({{"event", "signal"}, {"signal", signal}});
  // Runs on the loop's thread as an ordinary callback, not in signal context, so the handler may
  // lock and allocate. A source resumed before it was given a handler just swallows the signal.
  if (self && self->handler_) self->handler_();
}

// ---- the application

void Application::setDelegate(std::weak_ptr<platform::ApplicationDelegate> delegate) {
  delegate_ = std::move(delegate);
  journal({{"call", "application.setDelegate"}, {"set", !delegate_.expired()}});
}

void Application::setActivationPolicy(platform::ActivationPolicy policy) {
  journal({{"call", "application.setActivationPolicy"}, {"value", static_cast<int>(policy)}});
}

void Application::run() {
  journal({{"call", "application.run"}});
  World& world = World::instance();
  // The world starts before the launch callback is queued, so the delegate finds it running.
  world.start();
  auto launch = [this] {
    // Keeps the delegate to one launch call even if run() is entered again and queues the lambda
    // twice.
    if (launched_) return;
    launched_ = true;
    if (auto delegate = delegate_.lock()) delegate->applicationDidFinishLaunching();
  };
  if (world.launchDelay() > 0) {
    platform::EventLoop::instance().postAfter(world.launchDelay(), launch);
  } else {
    // A delay of zero or less comes here; the callback still waits for the loop to start below.
    platform::EventLoop::instance().post(launch);
  }
  platform::EventLoop::instance().run();
}

void Application::activateIgnoringOtherApps(bool flag) {
  journal({{"call", "application.activateIgnoringOtherApps"}, {"value", flag}});
}

void Application::terminate() {
  journal({{"call", "application.terminate"}});
  if (auto delegate = delegate_.lock()) delegate->applicationWillTerminate();
  // Ends the process without unwinding the stack, so locals in the callers are not destroyed;
  // whatever the delegate must finish has to be done before applicationWillTerminate returns.
  std::exit(0);
}

}  // namespace tvsender::standin
