/*
 * Drives the program's life around the event loop: run() queues the delegate's launch callback and
 * then blocks in the loop, and terminate() ends the process from whatever callback asks for it.
 * The delegate is held weakly, so its callbacks are skipped once it is gone.
 */
#include "tvsender/standin/application.h"

#include <cstdlib>

#include "tvsender/platform/event_loop_uv.h"
#include "tvsender/standin/journal.h"
#include "tvsender/standin/world_access.h"

namespace tvsender::standin {

void Application::setDelegate(std::weak_ptr<platform::ApplicationDelegate> delegate) {
  delegate_ = std::move(delegate);
  journal({{"call", "application.setDelegate"}, {"set", !delegate_.expired()}});
}

void Application::setActivationPolicy(platform::ActivationPolicy policy) {
  journal({{"call", "application.setActivationPolicy"}, {"value", static_cast<int>(policy)}});
}

void Application::run() {
  journal({{"call", "application.run"}});
  WorldAccess& theWorld = world();
  theWorld.start();
  auto launch = [this] {
    // A second run() would queue this lambda again; the flag keeps the delegate from being told
    // twice.
    if (launched_) return;
    launched_ = true;
    if (auto delegate = delegate_.lock()) delegate->applicationDidFinishLaunching();
  };
  if (theWorld.launchDelay() > 0) {
    platform::EventLoop::instance().postAfter(theWorld.launchDelay(), launch);
  } else {
    // Posted rather than called, so the delegate launches from inside the loop entered below.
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
  std::exit(0);
}

}  // namespace tvsender::standin
