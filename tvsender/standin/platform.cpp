// The stand-in platform: this machine's implementation of the caster's platform services,
// on libuv (event loop), libcurl (item loading) and a simulated world (world.h).
#include <atomic>

#include "tvsender/platform/event_loop_uv.h"
#include "tvsender/standin/journal.h"
#include "tvsender/standin/objects.h"
#include "tvsender/platform/platform.h"
#include "tvsender/platform/process_info.h"
#include "tvsender/standin/world.h"

namespace tvsender::standin {
namespace {

class StandinPlatform : public platform::Platform {
 public:
  platform::Application& sharedApplication() override {
    static Application* app = [] {
      platform::EventLoop::instance();  // the loop belongs to the main thread, which is this one
      return new Application;
    }();
    return *app;
  }

  std::shared_ptr<platform::Player> makePlayer() override {
    auto player = std::make_shared<Player>(World::instance().externalPlaybackAtStart());
    World::instance().setPlayer(player);
    journal({{"call", "player.new"}});
    return player;
  }

  std::shared_ptr<platform::PlayerItem> makePlayerItem(const platform::Url& url) override {
    auto item = std::make_shared<PlayerItem>(++itemCount_, url.text());
    journal({{"call", "item.new"}, {"item", item->id()}, {"url", url.text()}});
    return item;
  }

  std::shared_ptr<platform::RouteDetector> makeRouteDetector() override {
    auto detector = std::make_shared<RouteDetector>();
    World::instance().addDetector(detector);
    journal({{"call", "detector.new"}});
    return detector;
  }

  std::shared_ptr<platform::Window> makeWindow(platform::Rect contentRect, unsigned styleMask, int backing,
                                               bool defer) override {
    auto window = std::make_shared<Window>(contentRect);
    World::instance().setWindow(window);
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
    journal(entry);
    return std::make_shared<RoutePicker>(frame);
  }

  std::vector<platform::Rect> screens() override { return World::instance().screens(); }

  std::unique_ptr<platform::SignalSource> makeSignalSource(int signal) override {
    return std::make_unique<SignalSource>(signal);
  }

  void mainQueueAsync(std::function<void()> work) override {
    platform::EventLoop::instance().post(std::move(work));
  }

  void mainQueueAsyncAfter(double seconds, std::function<void()> work) override {
    platform::EventLoop::instance().postAfter(seconds, std::move(work));
  }

  void scheduleRepeatingTimer(double interval, std::function<void()> tick) override {
    journal({{"call", "timer.schedule"}, {"interval", interval}, {"repeats", true}});
    platform::EventLoop::instance().repeat(interval, std::move(tick));
  }

 private:
  std::atomic<int> itemCount_{0};
};

}  // namespace
}  // namespace tvsender::standin

namespace tvsender::platform {

Platform& defaultPlatform() {
  static Platform* platform = new standin::StandinPlatform;
  return *platform;
}

std::vector<std::string> processArguments(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  standin::journal({{"call", "arguments"}, {"args", args}});
  return args;
}

}  // namespace tvsender::platform
