// The application object: the delegate's launch and terminate callbacks, the activation
// policy and the main event loop.
//
// Promises: main thread only. run() calls applicationDidFinishLaunching once, from the
// event loop, and then serves the main queue, signal sources and timers; it does not
// return while the application lives. The main queue is served only from the event loop
// itself: a nested loop entered from main-queue work (a menu tracked inside it, say) does
// not serve it until it returns, so no main-queue work may enter one. terminate() calls
// applicationWillTerminate and then ends the process with exit status 0; it does not
// return.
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
  // Asks to become the active application. From macOS 14 activation is cooperative: the
  // request is granted when the active application has yielded to this one, so a host
  // that wants the route list in front yields before it asks for the list.
  virtual void activateIgnoringOtherApps(bool flag) = 0;
  [[noreturn]] virtual void terminate() = 0;
};

}  // namespace tvsender::platform
