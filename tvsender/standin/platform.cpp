// The stand-in platform: this machine's implementation of the caster's platform services.
// It makes the stand-in objects and registers with the simulated world those the world
// acts on; the main queue, delayed work and timers run on the libuv main loop.
#include "tvsender/platform/platform.h"

#include <atomic>

#include "tvsender/platform/event_loop_uv.h"
#include "tvsender/standin/application.h"
#include "tvsender/standin/journal.h"
#include "tvsender/standin/player.h"
#include "tvsender/standin/route_detector.h"
#include "tvsender/standin/route_picker.h"
#include "tvsender/standin/signal_source.h"
#include "tvsender/standin/window.h"
#include "tvsender/standin/world_access.h"

namespace tvsender::standin {
namespace {

class StandinPlatform : public platform::Platform {
 public:
  platform::Application& sharedApplication() override {
    // The static initialiser runs once, on the first call, so that call has to come from the main
    // thread. The object is never deleted, which keeps the returned reference valid through
    // process exit.
    static Application* app = [] {
      platform::EventLoop::instance();  // the loop belongs to the main thread, which is this one
      return new Application;
    }();
    return *app;
  }

  std::shared_ptr<platform::Player> makePlayer() override {
    // AirPlay state comes from the world at construction, so a player can start with external
    // playback already active and no change event.
    auto player = std::make_shared<Player>(world().externalPlaybackAtStart());
    world().setPlayer(player);
    journal({{"call", "player.new"}});
    return player;
  }

  std::shared_ptr<platform::PlayerItem> makePlayerItem(const platform::Url& url) override {
    // The pre-increment makes the first item number 1 and the second 2. The id ties later journal
    // entries to their item.
    auto item = std::make_shared<PlayerItem>(++itemCount_, url.text());
    journal({{"call", "item.new"}, {"item", item->id()}, {"url", url.text()}});
    return item;
  }

  std::shared_ptr<platform::RouteDetector> makeRouteDetector() override {
    auto detector = std::make_shared<RouteDetector>();
    world().addDetector(detector);
    journal({{"call", "detector.new"}});
    return detector;
  }

  std::shared_ptr<platform::Window> makeWindow(platform::Rect contentRect, unsigned styleMask, int backing,
                                               bool defer) override {
    auto window = std::make_shared<Window>(contentRect);
    world().setWindow(window);
    Json entry{{"call", "window.new"}};
    entry["frame"] = toJson(contentRect);
    entry["styleMask"] = styleMask;
    entry["backing"] = backing;
    entry["defer"] = defer;
    journal(entry);
    return window;
  }

  std::shared_ptr<platform::RoutePickerView> makeRoutePicker(platform::Rect frame) override {
    Json entry{{"call", "picker.new"}};
    entry["frame"] = toJson(frame);
    // The frame is recorded here because RoutePicker's constructor discards it.
    journal(entry);
    return std::make_shared<RoutePicker>(frame);
  }

  std::vector<platform::Rect> screens() override { return world().screens(); }

  std::unique_ptr<platform::SignalSource> makeSignalSource(int signal) override {
    // No journal call here: SignalSource's constructor writes the signal.new entry itself. The
    // signal's disposition stays as it was until resume().
    return std::make_unique<SignalSource>(signal);
  }

  void mainQueueAsync(std::function<void()> work) override {
    // Hands the work to the main loop, the same queue on which Player starts its loads.
    platform::EventLoop::instance().post(std::move(work));
  }

  void mainQueueAsyncAfter(double seconds, std::function<void()> work) override {
    platform::EventLoop::instance().postAfter(seconds, std::move(work));
  }

  void scheduleRepeatingTimer(double interval, std::function<void()> tick) override {
    journal({{"call", "timer.schedule"}, {"interval", interval}, {"repeats", true}});
    // Journalled when the tick's work is done, so that a test which sees it knows what that
    // tick decided.
    platform::EventLoop::instance().repeat(interval, [tick = std::move(tick)] {
      tick();
      journal({{"event", "timer.tick"}});
    });
  }

 private:
  // Atomic, so items made at the same time on different threads still get distinct ids.
  std::atomic<int> itemCount_{0};
};

}  // namespace
}  // namespace tvsender::standin

namespace tvsender::platform {

Platform& defaultPlatform() {
  // Built on first use and deliberately left undeleted, so code running during static destruction
  // can still use it.
  static Platform* platform = new standin::StandinPlatform;
  return *platform;
}

}  // namespace tvsender::platform
