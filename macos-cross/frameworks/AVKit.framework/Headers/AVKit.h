// AVKit as the caster uses it, declared for the macOS cross-build only: the AirPlay route
// picker view. A build on a Mac includes the SDK's own header instead.
#pragma once

#include <AVFoundation/AVFoundation.h>
#include <AppKit/AppKit.h>

#ifdef __OBJC__

NS_ASSUME_NONNULL_BEGIN

typedef NS_ENUM(NSInteger, AVRoutePickerViewButtonState){
    AVRoutePickerViewButtonStateNormal = 0,
    AVRoutePickerViewButtonStateNormalHighlighted = 1,
    AVRoutePickerViewButtonStateActive = 2,
    AVRoutePickerViewButtonStateActiveHighlighted = 3,
} API_AVAILABLE(macos(10.15));

@class AVRoutePickerView;

API_AVAILABLE(macos(10.15))
@protocol AVRoutePickerViewDelegate <NSObject>
@optional
- (void)routePickerViewWillBeginPresentingRoutes:(AVRoutePickerView*)routePickerView;
- (void)routePickerViewDidEndPresentingRoutes:(AVRoutePickerView*)routePickerView;
@end

// Made with NSView's initWithFrame:.
API_AVAILABLE(macos(10.15))
@interface AVRoutePickerView : NSView
@property(nonatomic, nullable, weak) id<AVRoutePickerViewDelegate> delegate;
@property(nonatomic, strong, nullable) AVPlayer* player;
@property(nonatomic, getter=isRoutePickerButtonBordered) BOOL routePickerButtonBordered;
- (NSColor*)routePickerButtonColorForState:(AVRoutePickerViewButtonState)state;
// nil restores the state's own colour.
- (void)setRoutePickerButtonColor:(nullable NSColor*)color
                         forState:(AVRoutePickerViewButtonState)state;
@end

NS_ASSUME_NONNULL_END

#endif  // __OBJC__
