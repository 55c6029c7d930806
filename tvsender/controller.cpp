/*
 * Plays a stream that can be handed to an external device, shows a small window with the route
 * picker and reports its state as status lines. applicationDidFinishLaunching sets everything up;
 * after that, signals, timers, observers and the window delegate drive the other methods. The
 * terminate signal, a vanished owner and a closing window all lead to the application's
 * terminate(), and applicationWillTerminate writes the closing line.
 */
#include "tvsender/controller.h"

#include <signal.h>
#include <unistd.h>

#include "tvsender/button_search.h"
#include "tvsender/live_edge.h"
#include "tvsender/placement.h"
#include "tvsender/say.h"

namespace tvsender {

using platform::ButtonState;
using platform::Color;
using platform::kObserveInitial;
using platform::kObserveNew;

// Only creates the parts. The handlers need weak_from_this(), which is empty until a shared_ptr
// owns the object, so they are installed later, in applicationDidFinishLaunching.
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
      anchor(std::move(anchor)) {}

void Controller::load() {
  std::shared_ptr<platform::PlayerItem> item = platform.makePlayerItem(url);
  item->setPreferredForwardBufferDuration(2.0);
  item->setAutomaticallyPreservesTimeOffsetFromLive(true);
  item->setConfiguredTimeOffsetFromLive(liveOffset());
  player->replaceCurrentItem(item);
  std::weak_ptr<Controller> weak = weak_from_this();
  // Storing the new token ends the observation of the previous item.
  itemObs = item->observeStatus(0, [weak](const std::shared_ptr<platform::PlayerItem>& observed) {
    if (observed->status() != platform::PlayerItemStatus::Failed) return;
    if (auto self = weak.lock()) self->itemStatusChanged(observed);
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
  // Captures just the output, not the controller, so `out` must outlive this observation.
  routeObs = detector->observeMultipleRoutesDetected(
      kObserveNew | kObserveInitial, [&out = out](const std::shared_ptr<platform::RouteDetector>& d) {
        out.say({{"routes", d->multipleRoutesDetected()}});
      });

  window = platform.makeWindow({0, 0, 36, 36}, platform::kWindowStyleBorderless,
                               platform::kBackingStoreBuffered, false);
  window->setReleasedWhenClosed(false);
  // Held weakly, so that the window and the controller do not keep each other alive.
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

  // Because of kObserveInitial, externalPlaybackChanged also runs once after set-up; with no
  // external playback it then prints a second ready line, without the pid.
  obs = player->observeExternalPlaybackActive(
      kObserveNew | kObserveInitial, [weak, &platform = platform](const std::shared_ptr<platform::Player>& p) {
        // The work is deferred so that it always runs on the main thread, after whatever
        // the main thread is doing now (at set-up: after the ready line).
        platform.mainQueueAsync([weak, p] {
          if (auto self = weak.lock()) self->externalPlaybackChanged(p);
        });
      });

  // Ignored because the default action would end the process at once, before the stopped line; the
  // signal source runs the handler instead.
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

  if (owner) {
    pid_t watched = *owner;
    platform.scheduleRepeatingTimer(kOwnerWatchSeconds, [&app, watched] {
      // Signal 0 only asks whether the process exists and may be signalled.
      if (kill(watched, 0) != 0) app.terminate();
    });
  }

  out.say({{"state", "ready"}, {"pid", static_cast<int64_t>(getpid())}});
}

void Controller::itemStatusChanged(const std::shared_ptr<platform::PlayerItem>& item) {
  // The atomic increment gives each failure its own number even if handlers run on several
  // threads. Failures 1 to 20 schedule a reload; number 21 reports the error.
  int64_t failures = ++tries;
  if (failures < kRetryLimit) {
    // The retry owns the controller until it has run.
    platform.mainQueueAsyncAfter(kRetryPauseSeconds, [self = shared_from_this()] {
      self->load();
      self->player->play();
    });
    return;
  }
  // Equality rather than >= keeps the error line to a single one, should further failures arrive.
  if (failures == kRetryLimit) {
    std::optional<std::string> description = item->errorDescription();
    out.say({{"state", "error"}, {"error", description ? *description : "The stream could not be played"}});
  }
}

void Controller::externalPlaybackChanged(const std::shared_ptr<platform::Player>& p) {
  if (p->isExternalPlaybackActive()) {
    if (std::shared_ptr<platform::PlayerItem> item = p->currentItem()) {
      // Without an item or a target there is no seek, and playback goes on from its present
      // position.
      if (auto target = liveEdgeSeekTarget(item->seekableTimeRanges(), p->currentTime())) p->seek(*target);
    }
    p->setVolume(1.0f);
    p->play();
    out.say({{"state", "playing"}});
  } else {
    // Silenced but not paused: the stream keeps running without sound, ready for the next device.
    p->setVolume(0.0f);
    out.say({{"state", "ready"}});
  }
}

// Falls back to centring when there is no anchor, its file gives no text, the text gives no
// numbers, or no screen or frame results. The file is read again on each call, so a changed anchor
// takes effect at the next showList().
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
  std::vector<platform::Rect> screens = platform.screens();
  std::optional<platform::Rect> frame =
      screens.empty() ? std::nullopt : anchorFrame(*numbers, screens.front());
  if (!frame) {
    window->center();
    return;
  }
  window->setFrame(*frame, true);
}

// The window is placed and raised before the click, so that the list opens from its current
// position.
void Controller::showList() {
  place();
  platform.sharedApplication().activateIgnoringOtherApps(true);
  window->orderFrontRegardless();
  if (auto button = findButton(picker)) button->performClick();
  out.say({{"list", true}});
}

void Controller::windowWillClose() { platform.sharedApplication().terminate(); }

void Controller::applicationWillTerminate() {
  // Paused first, so whoever reads the stopped line knows that the pause has already been
  // requested.
  player->pause();
  // The last line, whatever other thread tries to write after it.
  out.sayLast({{"state", "stopped"}});
}

}  // namespace tvsender
