// The application object: the delegate's launch and terminate callbacks, the activation
// policy and the main event loop.
//
// Promises: main thread only. run() calls applicationDidFinishLaunching once, from the
// event loop, and then serves the main queue, signal sources and timers; it does not
// return while the application lives. terminate() calls applicationWillTerminate and then
// ends the process with exit status 0; it does not return.
#pragma once

#include <memory>

namespace tvsender::platform {

enum class ActivationPolicy { Regular = 0, Accessory = 1, Prohibited = 2 };

class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual void applicationDidFinishLaunching() = 0;
  virtual void applicationWillTerminate() = 0;
};

class Application {
 public:
  virtual ~Application() = default;
  // Held weakly, as the platform holds its delegate.
  virtual void setDelegate(std::weak_ptr<ApplicationDelegate> delegate) = 0;
  virtual void setActivationPolicy(ActivationPolicy policy) = 0;
  virtual void run() = 0;
  virtual void activateIgnoringOtherApps(bool flag) = 0;
  [[noreturn]] virtual void terminate() = 0;
};

}  // namespace tvsender::platform
