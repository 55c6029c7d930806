// The stand-in's application object: run() starts the simulated world, calls the
// delegate's applicationDidFinishLaunching from the main loop (after the world file's
// launch delay, if any) and runs the loop; terminate() calls applicationWillTerminate and
// exits with status 0. Journals what the caster asks of it.
#pragma once

#include <memory>

#include "tvsender/platform/application.h"

namespace tvsender::standin {

class Application : public platform::Application {
 public:
  void setDelegate(std::weak_ptr<platform::ApplicationDelegate> delegate) override;
  void setActivationPolicy(platform::ActivationPolicy policy) override;
  void run() override;
  void activateIgnoringOtherApps(bool flag) override;
  [[noreturn]] void terminate() override;

 private:
  std::weak_ptr<platform::ApplicationDelegate> delegate_;
  bool launched_ = false;
};

}  // namespace tvsender::standin
