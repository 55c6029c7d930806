// The view tree on NSView: each AppKit view is handed out as a platform view, NSButtons
// (and their subclasses) as buttons, so the caster's button search sees the real tree.
//
// A click is sent from the main run loop in its common modes, never from inside the
// caller's main-queue work: if the button opens a menu, AppKit tracks it in a nested run
// loop inside performClick:, and a nested loop entered from main-queue work does not serve
// the main queue (signal 15, the player's notices) until the menu closes. The button is
// the route picker's private structure, so a click it cannot take (disabled, no action,
// or performClick: raising) is dropped rather than let loose in the run loop.
#import <AppKit/AppKit.h>

#include "tvsender/platform/macos/objects_macos.h"

@interface TVSDeferredClick : NSObject
- (void)clickButton:(NSButton*)button;
@end

@implementation TVSDeferredClick

- (void)clickButton:(NSButton*)button {
  if (!button.isEnabled || button.action == nullptr) return;
  @try {
    [button performClick:nil];
  } @catch (id) {
  }
}

@end

namespace tvsender::macos {
namespace {

class MacView : public platform::View, public NativeView {
 public:
  explicit MacView(NSView* view) : view_(view) {}
  std::vector<std::shared_ptr<platform::View>> subviews() const override { return subviewsOf(view_); }
  NSView* nsView() const override { return view_; }

 private:
  NSView* view_;
};

class MacButton : public platform::Button, public NativeView {
 public:
  explicit MacButton(NSButton* button) : button_(button) {}
  std::vector<std::shared_ptr<platform::View>> subviews() const override { return subviewsOf(button_); }
  NSView* nsView() const override { return button_; }
  void performClick() override {
    static TVSDeferredClick* clicker = [[TVSDeferredClick alloc] init];
    [clicker performSelector:@selector(clickButton:)
                  withObject:button_
                  afterDelay:0
                     inModes:@[ NSRunLoopCommonModes ]];
  }

 private:
  NSButton* button_;
};

}  // namespace

std::vector<std::shared_ptr<platform::View>> subviewsOf(NSView* view) {
  std::vector<std::shared_ptr<platform::View>> children;
  NSArray<NSView*>* subviews = view.subviews;
  for (NSUInteger i = 0; i < subviews.count; ++i) children.push_back(wrapView([subviews objectAtIndex:i]));
  return children;
}

std::shared_ptr<platform::View> wrapView(NSView* view) {
  if ([view isKindOfClass:[NSButton class]]) return std::make_shared<MacButton>((NSButton*)view);
  return std::make_shared<MacView>(view);
}

}  // namespace tvsender::macos
