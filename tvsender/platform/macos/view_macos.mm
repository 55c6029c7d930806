// The view tree on NSView: each AppKit view is handed out as a platform view, NSButtons
// (and their subclasses) as buttons, so the caster's button search sees the real tree.
#import <AppKit/AppKit.h>

#include "tvsender/platform/macos/objects_macos.h"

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
  void performClick() override { [button_ performClick:nil]; }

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
