// The macOS objects behind the platform interfaces: one factory per kind for the platform
// object (platform_macos.mm), and the native handles one object needs of another (the
// window's content view, the picker's player).
//
// Promises: as the interfaces they implement promise (AppKit objects on the main thread
// only). Objective-C++ only.
#pragma once

#import <AVFoundation/AVFoundation.h>
#import <AppKit/AppKit.h>

#include <memory>
#include <vector>

#include "tvsender/platform/platform.h"

NS_ASSUME_NONNULL_BEGIN

namespace tvsender::macos {

// A platform view that stands for an AppKit view.
class NativeView {
 public:
  virtual ~NativeView() = default;
  virtual NSView* nsView() const = 0;
};

// A platform view for `view`: a Button when it is an NSButton or of a subclass.
std::shared_ptr<platform::View> wrapView(NSView* view);
// wrapView of each of the view's subviews, in order.
std::vector<std::shared_ptr<platform::View>> subviewsOf(NSView* view);
NSColor* nsColor(platform::Color color);
// The player's AVPlayer; nil for a player that is not one of ours.
AVPlayer* _Nullable avPlayerOf(const platform::Player& player);

platform::Application& sharedApplication();
std::shared_ptr<platform::Player> makePlayer();
std::shared_ptr<platform::PlayerItem> makePlayerItem(const platform::Url& url);
std::shared_ptr<platform::RouteDetector> makeRouteDetector();
std::shared_ptr<platform::Window> makeWindow(platform::Rect contentRect, unsigned styleMask, int backing,
                                             bool defer);
std::shared_ptr<platform::RoutePickerView> makeRoutePicker(platform::Rect frame);
std::vector<platform::Rect> screens();
std::unique_ptr<platform::SignalSource> makeSignalSource(int signal);

}  // namespace tvsender::macos

NS_ASSUME_NONNULL_END
