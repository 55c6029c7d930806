// An in-process fake of the caster's platform for component tests of the controller: a
// manual main queue with a virtual clock, and objects that record what they were asked.
// Single-threaded: the test plays every other thread by calling the fakes directly.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tvsender/standin/observers.h"
#include "tvsender/platform/platform.h"

namespace tvsender::fake {

struct Terminated {};  // thrown by FakeApplication::terminate in place of exiting

// Observing and change() both use shared_from_this(), so a shared_ptr must own the Item first, as
// makePlayerItem() arranges; on the stack it would throw std::bad_weak_ptr. The setters just store
// their argument for the test to read.
class Item : public platform::PlayerItem, public std::enable_shared_from_this<Item> {
 public:
  void setPreferredForwardBufferDuration(double s) override { bufferSeconds = s; }
  void setAutomaticallyPreservesTimeOffsetFromLive(bool p) override { preservesOffset = p; }
  void setConfiguredTimeOffsetFromLive(platform::MediaTime t) override { offset = t; }
  platform::PlayerItemStatus status() const override { return status_; }
  std::optional<std::string> errorDescription() const override { return error_; }
  std::vector<platform::TimeRange> seekableTimeRanges() const override { return seekable; }
  platform::Observation observeStatus(unsigned options,
                                      std::function<void(const std::shared_ptr<platform::PlayerItem>&)> h) override {
    observeOptions = options;
    return observers_.add(options, std::move(h), shared_from_this());
  }
  // Stores status and error before notifying, so a handler that reads the item back sees the new
  // pair. Leaving out the error clears an earlier one.
  void change(platform::PlayerItemStatus status, std::optional<std::string> error = std::nullopt) {
    status_ = status;
    error_ = std::move(error);
    observers_.notify(shared_from_this());
  }

  double bufferSeconds = 0;
  bool preservesOffset = false;
  platform::MediaTime offset;
  // Stays 99 until observeStatus() runs, so a test can tell options of 0 from no observation at
  // all.
  unsigned observeOptions = 99;
  std::vector<platform::TimeRange> seekable;

 private:
  platform::PlayerItemStatus status_ = platform::PlayerItemStatus::Unknown;
  std::optional<std::string> error_;
  standin::Observers<platform::PlayerItem> observers_;
};

// Playback is recorded, not simulated: play() and pause() count calls, and `now` keeps its value
// until the test assigns it, however far the virtual clock moves.
class Player : public platform::Player, public std::enable_shared_from_this<Player> {
 public:
  void setAllowsExternalPlayback(bool a) override { allowsExternal = a; }
  void setAutomaticallyWaitsToMinimizeStalling(bool w) override { waits = w; }
  void setVolume(float v) override { volume_ = v; }
  float volume() const override { return volume_; }
  void replaceCurrentItem(std::shared_ptr<platform::PlayerItem> item) override { item_ = std::move(item); }
  std::shared_ptr<platform::PlayerItem> currentItem() const override { return item_; }
  void play() override { ++plays; }
  void pause() override { ++pauses; }
  platform::MediaTime currentTime() const override { return now; }
  // Logs the target without moving `now`, so currentTime() still gives the old position after a
  // seek.
  void seek(platform::MediaTime to) override { seeks.push_back(to); }
  bool isExternalPlaybackActive() const override { return external; }
  platform::Observation observeExternalPlaybackActive(
      unsigned options, std::function<void(const std::shared_ptr<platform::Player>&)> h) override {
    return observers_.add(options, std::move(h), shared_from_this());
  }
  // Calls notify() even when `active` equals the present value, so a test can announce the
  // property without changing it.
  void changeExternal(bool active) {
    external = active;
    observers_.notify(shared_from_this());
  }

  bool allowsExternal = false, waits = false, external = false;
  int plays = 0, pauses = 0;
  platform::MediaTime now = platform::MediaTime::make(0, 600);
  std::vector<platform::MediaTime> seeks;

 private:
  float volume_ = 1.0f;
  std::shared_ptr<platform::PlayerItem> item_;
  standin::Observers<platform::Player> observers_;
};

class Detector : public platform::RouteDetector, public std::enable_shared_from_this<Detector> {
 public:
  void setRouteDetectionEnabled(bool e) override { enabled = e; }
  bool multipleRoutesDetected() const override { return routes; }
  platform::Observation observeMultipleRoutesDetected(
      unsigned options, std::function<void(const std::shared_ptr<platform::RouteDetector>&)> h) override {
    return observers_.add(options, std::move(h), shared_from_this());
  }
  // Takes effect whether or not detection is enabled; a test that cares has to check `enabled`
  // itself.
  void change(bool r) {
    routes = r;
    observers_.notify(shared_from_this());
  }
  bool enabled = false, routes = false;

 private:
  standin::Observers<platform::RouteDetector> observers_;
};

class Button : public platform::Button {
 public:
  std::vector<std::shared_ptr<platform::View>> subviews() const override { return {}; }
  // Counts before calling onClick, so a callback that reads `clicks` finds the present click
  // included: 1 during the first.
  void performClick() override {
    ++clicks;
    if (onClick) onClick();
  }
  int clicks = 0;
  std::function<void()> onClick;
};

class Picker : public platform::RoutePickerView {
 public:
  // A test can reset `button` to null to get a picker without subviews; the check keeps a null
  // pointer out of the list.
  std::vector<std::shared_ptr<platform::View>> subviews() const override {
    if (!button) return {};
    return {button};
  }
  void setPlayer(std::shared_ptr<platform::Player> p) override { player = std::move(p); }
  void setRoutePickerButtonBordered(bool b) override { bordered = b; }
  // Keeps the button state as an int and drops the colour, so tests can check which states were
  // coloured and in what order.
  void setRoutePickerButtonColor(platform::Color, platform::ButtonState s) override {
    colouredStates.push_back(static_cast<int>(s));
  }
  std::shared_ptr<Button> button = std::make_shared<Button>();
  std::shared_ptr<platform::Player> player;
  bool bordered = true;
  std::vector<int> colouredStates;
};

class Window : public platform::Window {
 public:
  void setReleasedWhenClosed(bool) override {}
  void setDelegate(std::weak_ptr<platform::WindowDelegate> d) override { delegate = std::move(d); }
  void setOpaque(bool) override {}
  void setBackgroundColor(platform::Color) override {}
  void setHasShadow(bool) override {}
  void setAppearance(platform::Appearance) override {}
  void setContentView(std::shared_ptr<platform::View> v) override { content = std::move(v); }
  void setLevel(int l) override { level = l; }
  void setCollectionBehavior(unsigned b) override { behavior = b; }
  void orderFrontRegardless() override { ++fronts; }
  void center() override { ++centres; }
  void setFrame(platform::Rect f, bool) override { frames.push_back(f); }
  // Gives the frame set last, or a default Rect before the first setFrame(). The rectangle passed
  // to makeWindow() is not kept, so it does not show up here.
  platform::Rect frame() const override { return frames.empty() ? platform::Rect{} : frames.back(); }

  std::weak_ptr<platform::WindowDelegate> delegate;
  std::shared_ptr<platform::View> content;
  int level = 0, fronts = 0, centres = 0;
  unsigned behavior = 0;
  std::vector<platform::Rect> frames;
};

class Application : public platform::Application {
 public:
  void setDelegate(std::weak_ptr<platform::ApplicationDelegate> d) override { delegate = std::move(d); }
  void setActivationPolicy(platform::ActivationPolicy p) override { policy = static_cast<int>(p); }
  // Returns as soon as the launch callback does, where a real main loop would block. Work queued
  // by the callback waits until the test calls Platform::advance().
  void run() override {
    if (auto d = delegate.lock()) d->applicationDidFinishLaunching();
  }
  void activateIgnoringOtherApps(bool) override { ++activations; }
  // Must not return, so it leaves by throwing, after the delegate has had its callback. The
  // exception unwinds through whoever asked to terminate, and through advance() when queued work
  // did, so the test has to catch Terminated there.
  [[noreturn]] void terminate() override {
    ++terminations;
    if (auto d = delegate.lock()) d->applicationWillTerminate();
    throw Terminated{};
  }
  std::weak_ptr<platform::ApplicationDelegate> delegate;
  int policy = -1, activations = 0, terminations = 0;
};

// The test raises a signal by calling `handler` itself. resume() just sets a flag and does not
// gate the handler.
class SignalSource : public platform::SignalSource {
 public:
  void setEventHandler(std::function<void()> h) override { handler = std::move(h); }
  void resume() override { resumed = true; }
  std::function<void()> handler;
  bool resumed = false;
};

// The player, detector, window and picker are made once and handed out again on each request, so a
// test can set them up beforehand. Player items and signal sources are new objects per call.
class Platform : public platform::Platform {
 public:
  platform::Application& sharedApplication() override { return app; }
  std::shared_ptr<platform::Player> makePlayer() override { return player; }
  std::shared_ptr<platform::PlayerItem> makePlayerItem(const platform::Url& url) override {
    // Both lists grow together, so urls[i] is the text items[i] was made from. `items` shares
    // ownership, which keeps an item alive for the test after the player drops it.
    urls.push_back(url.text());
    items.push_back(std::make_shared<Item>());
    return items.back();
  }
  std::shared_ptr<platform::RouteDetector> makeRouteDetector() override { return detector; }
  std::shared_ptr<platform::Window> makeWindow(platform::Rect, unsigned, int, bool) override { return window; }
  std::shared_ptr<platform::RoutePickerView> makeRoutePicker(platform::Rect) override { return picker; }
  std::vector<platform::Rect> screens() override { return screenList; }
  std::unique_ptr<platform::SignalSource> makeSignalSource(int signal) override {
    auto source = std::make_unique<SignalSource>();
    // Keeps a raw pointer because ownership goes to the caller. A second source for the same
    // signal replaces the first in the map.
    sources[signal] = source.get();
    return source;
  }
  // Due at once, yet not run until advance(); even advance(0) will do. A multimap inserts equal
  // keys after those present, so work due at the same time runs in the order it was queued.
  void mainQueueAsync(std::function<void()> work) override { queue.insert({clock, std::move(work)}); }
  void mainQueueAsyncAfter(double seconds, std::function<void()> work) override {
    queue.insert({clock + seconds, std::move(work)});
  }
  // Timers stay out of `queue`, so advance() does not fire them; a test calls the stored tick
  // itself.
  void scheduleRepeatingTimer(double interval, std::function<void()> tick) override {
    timers.push_back({interval, std::move(tick)});
  }

  // Runs, in time order, the queued work due within `seconds` from now.
  void advance(double seconds) {
    // The limit is fixed up front, but work queued during the loop still runs if due by then. At
    // clock 1, advance(1) runs work due at 1.5; if that queues more 0.25 later, it runs at 1.75,
    // and the clock ends at 2.
    double until = clock + seconds;
    while (!queue.empty() && queue.begin()->first <= until) {
      auto first = queue.begin();
      // Set before the work runs, so delays it asks for count from its own due time and not from
      // the end of the advance.
      clock = first->first;
      // Taken out of the queue before the call: a nested advance() or a thrown Terminated must not
      // leave it there to run twice. After a throw the clock stays at this item's due time.
      auto work = std::move(first->second);
      queue.erase(first);
      work();
    }
    clock = until;
  }

  Application app;
  std::shared_ptr<Player> player = std::make_shared<Player>();
  std::shared_ptr<Detector> detector = std::make_shared<Detector>();
  std::shared_ptr<Window> window = std::make_shared<Window>();
  std::shared_ptr<Picker> picker = std::make_shared<Picker>();
  std::vector<platform::Rect> screenList{{0, 0, 1440, 900}};
  std::vector<std::shared_ptr<Item>> items;
  std::vector<std::string> urls;
  // Owned by the controller; valid while it lives.
  std::map<int, SignalSource*> sources;
  // Keyed by absolute due time on the virtual clock, not by delay.
  std::multimap<double, std::function<void()>> queue;
  std::vector<std::pair<double, std::function<void()>>> timers;
  double clock = 0;
};

}  // namespace tvsender::fake
