#include "tvsender/controller.h"

#include <signal.h>
#include <unistd.h>

#include <thread>

#include "tvsender/button_search.h"
#include "tvsender/live_edge.h"
#include "tvsender/placement.h"
#include "tvsender/say.h"
#include "tvsender/status_texts.h"

namespace tvsender {

using platform::ButtonState;
using platform::Color;
using platform::kObserveInitial;
using platform::kObserveNew;

Controller::Controller(platform::Platform& platform, platform::Url url,
                       std::optional<int32_t> owner, std::optional<std::string> anchor,
                       StatusOut& out)
    : platform(platform),
      out(out),
      url(std::move(url)),
      owner(owner),
      term(platform.makeSignalSource(kTerminateSignal)),
      pick(platform.makeSignalSource(kPickSignal)),
      player(platform.makePlayer()),
      detector(platform.makeRouteDetector()),
      anchor(std::move(anchor)),
      // Taken now, while the host that started us is surely the process of that number.
      ownerWatch(owner ? watchOwner(*owner) : nullptr) {}

void Controller::load() {
  std::shared_ptr<platform::PlayerItem> item = platform.makePlayerItem(url);
  item->setPreferredForwardBufferDuration(2.0);
  item->setAutomaticallyPreservesTimeOffsetFromLive(true);
  item->setConfiguredTimeOffsetFromLive(liveOffset());
  player->replaceCurrentItem(item);
  std::weak_ptr<Controller> weak = weak_from_this();
  // Storing the new token ends the observation of the previous item. The status is read
  // when the notice comes, so that each failure counts once; the rest runs on the main
  // queue, like every notice.
  itemObs = item->observeStatus(0, [weak, &platform = platform](const std::shared_ptr<platform::PlayerItem>& observed) {
    if (observed->status() != platform::PlayerItemStatus::Failed) return;
    // From here on the failure is on its way to a retry, which owns the controller.
    if (auto self = weak.lock()) platform.mainQueueAsync([self, observed] { self->itemStatusChanged(observed); });
  });
}

void Controller::applicationDidFinishLaunching() {
  std::weak_ptr<Controller> weak = weak_from_this();
  platform::Application& app = platform.sharedApplication();

  player->setAllowsExternalPlayback(true);
  player->setAutomaticallyWaitsToMinimizeStalling(true);
  // Nothing is heard on this machine until an AirPlay device plays.
  player->setVolume(0.0f);
  load();
  player->play();

  detector->setRouteDetectionEnabled(true);
  // The initial report is written here, inside the registration, so that it comes before
  // the ready line; every later notice (and one that another thread delivers meanwhile)
  // takes the value it saw to the main queue.
  const std::thread::id setUpThread = std::this_thread::get_id();
  auto registering = std::make_shared<std::atomic<bool>>(true);
  routeObs = detector->observeMultipleRoutesDetected(
      kObserveNew | kObserveInitial,
      [weak, registering, setUpThread, &platform = platform](const std::shared_ptr<platform::RouteDetector>& d) {
        bool routes = d->multipleRoutesDetected();
        if (registering->load() && std::this_thread::get_id() == setUpThread) {
          if (auto self = weak.lock()) self->routesChanged(routes);
          return;
        }
        platform.mainQueueAsync([weak, routes] {
          if (auto self = weak.lock()) self->routesChanged(routes);
        });
      });
  registering->store(false);

  window = platform.makeWindow({0, 0, 36, 36}, platform::kWindowStyleBorderless,
                               platform::kBackingStoreBuffered, false);
  window->setReleasedWhenClosed(false);
  window->setDelegate(std::weak_ptr<platform::WindowDelegate>(shared_from_this()));
  window->setOpaque(false);
  window->setBackgroundColor(Color::Clear);
  window->setHasShadow(false);
  window->setAppearance(platform::Appearance::DarkAqua);

  picker = platform.makeRoutePicker({0, 0, 36, 36});
  picker->setPlayer(player);
  picker->setRoutePickerButtonBordered(false);
  picker->setRoutePickerButtonColor(Color::Clear, ButtonState::Normal);
  picker->setRoutePickerButtonColor(Color::Clear, ButtonState::Active);
  window->setContentView(picker);
  window->setLevel(platform::kPopUpMenuWindowLevel);
  window->setCollectionBehavior(platform::kCollectionCanJoinAllSpaces |
                                platform::kCollectionFullScreenAuxiliary);
  place();
  window->orderFrontRegardless();
  app.activateIgnoringOtherApps(true);

  obs = player->observeExternalPlaybackActive(
      kObserveNew | kObserveInitial, [weak, &platform = platform](const std::shared_ptr<platform::Player>& p) {
        // The work is deferred so that it always runs on the main thread, after whatever
        // the main thread is doing now (at set-up: after the ready line).
        platform.mainQueueAsync([weak, p] {
          if (auto self = weak.lock()) self->externalPlaybackChanged(p);
        });
      });

  signal(kTerminateSignal, SIG_IGN);
  term->setEventHandler([&app] { app.terminate(); });
  term->resume();

  signal(kPickSignal, SIG_IGN);
  pick->setEventHandler([weak] {
    if (auto self = weak.lock()) self->showList();
  });
  pick->resume();

  platform.mainQueueAsyncAfter(kFirstListDelaySeconds, [weak] {
    if (auto self = weak.lock()) self->showList();
  });

  if (ownerWatch) {
    platform.scheduleRepeatingTimer(kOwnerWatchSeconds, [&app, watch = ownerWatch.get()] {
      if (watch->gone()) app.terminate();
    });
  }

  out.say(readyWithPidStatus(static_cast<int64_t>(getpid())));
}

void Controller::itemStatusChanged(const std::shared_ptr<platform::PlayerItem>& item) {
  int64_t failures = ++tries;
  if (failures < kRetryLimit) {
    // The retry owns the controller until it has run.
    platform.mainQueueAsyncAfter(kRetryPauseSeconds, [self = shared_from_this()] {
      self->load();
      self->player->play();
    });
    return;
  }
  if (failures == kRetryLimit) {
    // A platform that gives an empty text has said no more than one that gives none.
    std::optional<std::string> description = item->errorDescription();
    bool described = description && !description->empty();
    out.say(streamErrorStatus(described ? *description : kStreamFallbackText));
  }
}

void Controller::routesChanged(bool routes) {
  // One line per change: a notice that repeats the value last written (one that crossed
  // the initial report at set-up) says nothing new.
  if (lastRoutes == routes) return;
  lastRoutes = routes;
  out.say(routesStatus(routes));
}

void Controller::externalPlaybackChanged(const std::shared_ptr<platform::Player>& p) {
  if (p->isExternalPlaybackActive()) {
    if (std::shared_ptr<platform::PlayerItem> item = p->currentItem()) {
      if (auto target = liveEdgeSeekTarget(item->seekableTimeRanges(), p->currentTime())) p->seek(*target);
    }
    p->setVolume(1.0f);
    p->play();
    out.say(playingStatus());
  } else {
    p->setVolume(0.0f);
    out.say(readyStatus());
  }
}

void Controller::place() {
  if (!anchor) {
    window->center();
    return;
  }
  std::optional<std::string> text = readAnchorFile(*anchor);
  std::optional<Anchor> numbers = text ? parseAnchorText(*text) : std::nullopt;
  if (!numbers) {
    window->center();
    return;
  }
  std::optional<platform::Rect> frame = anchorFrame(*numbers, platform.screens());
  if (!frame) {
    window->center();
    return;
  }
  window->setFrame(*frame, true);
}

void Controller::showList() {
  place();
  platform.sharedApplication().activateIgnoringOtherApps(true);
  window->orderFrontRegardless();
  // Written before the click: the click may open a list that keeps the main thread in its
  // own loop until the user closes it.
  out.say(listStatus());
  if (auto button = findButton(picker)) button->performClick();
}

void Controller::windowWillClose() { platform.sharedApplication().terminate(); }

void Controller::applicationWillTerminate() {
  player->pause();
  // The last line, whatever other thread tries to write after it.
  out.sayLast(stoppedStatus());
}

}  // namespace tvsender
