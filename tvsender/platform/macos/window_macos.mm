// Windows on NSWindow, the screen list on NSScreen, colours and appearances. The window's
// delegate is a small object that forwards windowWillClose: to the caster's delegate.
#import <AppKit/AppKit.h>

#include "tvsender/platform/macos/objects_macos.h"

using tvsender::platform::WindowDelegate;

@interface TVSWindowDelegate : NSObject <NSWindowDelegate>
- (instancetype)initWithDelegate:(std::weak_ptr<WindowDelegate>)delegate;
@end

@implementation TVSWindowDelegate {
  std::weak_ptr<WindowDelegate> _delegate;
}

- (instancetype)initWithDelegate:(std::weak_ptr<WindowDelegate>)delegate {
  if ((self = [super init])) _delegate = std::move(delegate);
  return self;
}

- (void)windowWillClose:(NSNotification*)notification {
  (void)notification;
  if (auto delegate = _delegate.lock()) delegate->windowWillClose();
}

@end

namespace tvsender::macos {
namespace {

NSRect nsRect(const platform::Rect& r) { return NSMakeRect(r.x, r.y, r.width, r.height); }
platform::Rect rect(const NSRect& r) { return {r.origin.x, r.origin.y, r.size.width, r.size.height}; }

NSAppearance* nsAppearance(platform::Appearance appearance) {
  switch (appearance) {
    case platform::Appearance::DarkAqua:
      return [NSAppearance appearanceNamed:NSAppearanceNameDarkAqua];
  }
  return nil;
}

class MacWindow : public platform::Window {
 public:
  MacWindow(platform::Rect contentRect, unsigned styleMask, int backing, bool defer)
      : window_([[NSWindow alloc] initWithContentRect:nsRect(contentRect)
                                            styleMask:static_cast<NSWindowStyleMask>(styleMask)
                                              backing:static_cast<NSBackingStoreType>(backing)
                                                defer:defer ? YES : NO]) {}

  void setReleasedWhenClosed(bool released) override { window_.releasedWhenClosed = released ? YES : NO; }
  void setDelegate(std::weak_ptr<WindowDelegate> delegate) override {
    // NSWindow holds its delegate weakly; this object keeps it alive.
    delegate_ = [[TVSWindowDelegate alloc] initWithDelegate:std::move(delegate)];
    window_.delegate = delegate_;
  }
  void setOpaque(bool opaque) override { window_.opaque = opaque ? YES : NO; }
  void setBackgroundColor(platform::Color color) override { window_.backgroundColor = nsColor(color); }
  void setHasShadow(bool shadow) override { window_.hasShadow = shadow ? YES : NO; }
  void setAppearance(platform::Appearance appearance) override { window_.appearance = nsAppearance(appearance); }
  void setContentView(std::shared_ptr<platform::View> view) override {
    // Only views of this platform have an AppKit view to show.
    if (auto* native = dynamic_cast<NativeView*>(view.get())) window_.contentView = native->nsView();
    content_ = std::move(view);
  }
  void setLevel(int level) override { window_.level = level; }
  void setCollectionBehavior(unsigned behavior) override {
    window_.collectionBehavior = static_cast<NSWindowCollectionBehavior>(behavior);
  }
  void orderFrontRegardless() override { [window_ orderFrontRegardless]; }
  void center() override {
    // center puts the window on whichever screen AppKit picks; window.h promises the first.
    NSArray<NSScreen*>* list = [NSScreen screens];
    if (list.count == 0) {
      [window_ center];
      return;
    }
    NSRect screen = [list objectAtIndex:0].frame;
    NSRect frame = window_.frame;
    frame.origin.x = screen.origin.x + (screen.size.width - frame.size.width) / 2;
    frame.origin.y = screen.origin.y + (screen.size.height - frame.size.height) / 2;
    [window_ setFrame:frame display:YES];
  }
  void setFrame(platform::Rect frame, bool display) override {
    [window_ setFrame:nsRect(frame) display:display ? YES : NO];
  }
  platform::Rect frame() const override { return rect(window_.frame); }

 private:
  NSWindow* window_;
  TVSWindowDelegate* delegate_ = nil;
  std::shared_ptr<platform::View> content_;
};

}  // namespace

NSColor* nsColor(platform::Color color) {
  switch (color) {
    case platform::Color::Clear:
      return [NSColor clearColor];
  }
  return [NSColor clearColor];
}

std::shared_ptr<platform::Window> makeWindow(platform::Rect contentRect, unsigned styleMask, int backing,
                                             bool defer) {
  return std::make_shared<MacWindow>(contentRect, styleMask, backing, defer);
}

std::vector<platform::Rect> screens() {
  std::vector<platform::Rect> frames;
  NSArray<NSScreen*>* list = [NSScreen screens];
  for (NSUInteger i = 0; i < list.count; ++i) frames.push_back(rect([list objectAtIndex:i].frame));
  return frames;
}

}  // namespace tvsender::macos
