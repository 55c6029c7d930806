// The application on NSApplication: an accessory application whose delegate forwards the
// launch and terminate callbacks to the caster's delegate.
//
// terminate() keeps the promise of application.h whatever terminate: does: AppKit calls
// applicationWillTerminate: and ends the process itself; should terminate: ever return
// instead, the delegate's callback runs here (once, as always) and the process exits with
// status 0.
#import <AppKit/AppKit.h>

#include <stdio.h>
#include <stdlib.h>

#include <atomic>

#include "tvsender/platform/macos/objects_macos.h"

using tvsender::platform::ApplicationDelegate;

@interface TVSApplicationDelegate : NSObject <NSApplicationDelegate>
- (instancetype)initWithDelegate:(std::weak_ptr<ApplicationDelegate>)delegate;
// Runs the caster's applicationWillTerminate, only the first time it is called.
- (void)willTerminate;
@end

@implementation TVSApplicationDelegate {
  std::weak_ptr<ApplicationDelegate> _delegate;
  bool _launched;
  std::atomic<bool> _terminating;
}

- (instancetype)initWithDelegate:(std::weak_ptr<ApplicationDelegate>)delegate {
  if ((self = [super init])) {
    _delegate = std::move(delegate);
    _launched = false;
    _terminating.store(false);
  }
  return self;
}

- (void)applicationDidFinishLaunching:(NSNotification*)notification {
  (void)notification;
  if (_launched) return;
  _launched = true;
  if (auto delegate = _delegate.lock()) delegate->applicationDidFinishLaunching();
}

- (void)applicationWillTerminate:(NSNotification*)notification {
  (void)notification;
  [self willTerminate];
}

- (void)willTerminate {
  if (_terminating.exchange(true)) return;
  if (auto delegate = _delegate.lock()) delegate->applicationWillTerminate();
}

@end

namespace tvsender::macos {
namespace {

class MacApplication : public platform::Application {
 public:
  MacApplication() : app_([NSApplication sharedApplication]) {}

  void setDelegate(std::weak_ptr<ApplicationDelegate> delegate) override {
    // NSApplication holds its delegate weakly; this object keeps it alive.
    delegate_ = [[TVSApplicationDelegate alloc] initWithDelegate:std::move(delegate)];
    app_.delegate = delegate_;
  }

  void setActivationPolicy(platform::ActivationPolicy policy) override {
    [app_ setActivationPolicy:static_cast<NSApplicationActivationPolicy>(policy)];
  }

  void run() override { [app_ run]; }

  void activateIgnoringOtherApps(bool flag) override {
    // From macOS 14 activation is cooperative: activateIgnoringOtherApps: no longer forces
    // it, and activate is granted when the active application has yielded to us.
    if (@available(macOS 14.0, *)) {
      [app_ activate];
    } else {
      [app_ activateIgnoringOtherApps:flag ? YES : NO];
    }
  }

  [[noreturn]] void terminate() override {
    [app_ terminate:nil];
    [delegate_ willTerminate];
    fflush(stdout);
    exit(0);
  }

 private:
  NSApplication* app_;
  TVSApplicationDelegate* delegate_ = nil;
};

}  // namespace

platform::Application& sharedApplication() {
  static MacApplication* app = new MacApplication;
  return *app;
}

}  // namespace tvsender::macos
