// AppKit as the caster uses it, declared for the macOS cross-build only: the application
// object and its delegate, a borderless window and its delegate, the screen list,
// colours, appearances, views and buttons. Only what the project calls is declared; a
// build on a Mac includes the SDK's own header instead.
#pragma once

#include <Foundation/Foundation.h>

#ifdef __OBJC__

#ifdef __cplusplus
#define APPKIT_EXTERN extern "C"
#else
#define APPKIT_EXTERN extern
#endif

NS_ASSUME_NONNULL_BEGIN

@class NSApplication, NSWindow, NSView;

@interface NSResponder : NSObject
@end

// Appearance and colour.
typedef NSString* NSAppearanceName;
APPKIT_EXTERN NSAppearanceName const NSAppearanceNameAqua API_AVAILABLE(macos(10.9));
APPKIT_EXTERN NSAppearanceName const NSAppearanceNameDarkAqua API_AVAILABLE(macos(10.14));

API_AVAILABLE(macos(10.9))
@interface NSAppearance : NSObject
+ (nullable NSAppearance*)appearanceNamed:(NSAppearanceName)name;
@end

@interface NSColor : NSObject
@property(class, strong, readonly) NSColor* clearColor;
@end

@interface NSScreen : NSObject
@property(class, readonly, copy) NSArray<NSScreen*>* screens;
@property(readonly) NSRect frame;
@end

// Views.
@interface NSView : NSResponder
- (instancetype)initWithFrame:(NSRect)frameRect NS_DESIGNATED_INITIALIZER;
@property(copy) NSArray<__kindof NSView*>* subviews;
@end

@interface NSControl : NSView
// Raises when the action cannot be sent.
- (void)performClick:(nullable id)sender;
@property(getter=isEnabled) BOOL enabled;
@property(nullable) SEL action;
@end

@interface NSButton : NSControl
@end

// The application.
typedef NS_ENUM(NSInteger, NSApplicationActivationPolicy){
    NSApplicationActivationPolicyRegular,
    NSApplicationActivationPolicyAccessory,
    NSApplicationActivationPolicyProhibited,
};

typedef NS_ENUM(NSUInteger, NSApplicationTerminateReply){
    NSTerminateCancel = 0,
    NSTerminateNow = 1,
    NSTerminateLater = 2,
};

@protocol NSApplicationDelegate <NSObject>
@optional
- (void)applicationDidFinishLaunching:(NSNotification*)notification;
- (void)applicationWillTerminate:(NSNotification*)notification;
@end

APPKIT_EXTERN __kindof NSApplication* _Null_unspecified NSApp;

@interface NSApplication : NSResponder
@property(class, readonly, strong) __kindof NSApplication* sharedApplication;
@property(nullable, weak) id<NSApplicationDelegate> delegate;
- (NSApplicationActivationPolicy)activationPolicy;
- (BOOL)setActivationPolicy:(NSApplicationActivationPolicy)activationPolicy;
- (void)run;
- (void)activateIgnoringOtherApps:(BOOL)flag;
// Cooperative activation: granted when the active application has yielded to this one.
- (void)activate API_AVAILABLE(macos(14.0));
// Asks the delegate and, unless it refuses, ends the process.
- (void)terminate:(nullable id)sender;
@end

// Windows.
typedef NS_OPTIONS(NSUInteger, NSWindowStyleMask){
    NSWindowStyleMaskBorderless = 0,
    NSWindowStyleMaskTitled = 1 << 0,
    NSWindowStyleMaskClosable = 1 << 1,
};

typedef NS_ENUM(NSUInteger, NSBackingStoreType){
    NSBackingStoreBuffered = 2,
};

typedef NSInteger NSWindowLevel;
static const NSWindowLevel NSNormalWindowLevel = 0;
static const NSWindowLevel NSFloatingWindowLevel = 3;
static const NSWindowLevel NSStatusWindowLevel = 25;
static const NSWindowLevel NSPopUpMenuWindowLevel = 101;

typedef NS_OPTIONS(NSUInteger, NSWindowCollectionBehavior){
    NSWindowCollectionBehaviorDefault = 0,
    NSWindowCollectionBehaviorCanJoinAllSpaces = 1 << 0,
    NSWindowCollectionBehaviorFullScreenAuxiliary API_AVAILABLE(macos(10.7)) = 1 << 8,
};

@protocol NSWindowDelegate <NSObject>
@optional
- (void)windowWillClose:(NSNotification*)notification;
@end

@interface NSWindow : NSResponder
- (instancetype)initWithContentRect:(NSRect)contentRect
                          styleMask:(NSWindowStyleMask)style
                            backing:(NSBackingStoreType)backingStoreType
                              defer:(BOOL)flag NS_DESIGNATED_INITIALIZER;
- (instancetype)init NS_UNAVAILABLE;
@property(getter=isReleasedWhenClosed) BOOL releasedWhenClosed;
@property(nullable, weak) id<NSWindowDelegate> delegate;
@property(getter=isOpaque) BOOL opaque;
@property(null_resettable, copy) NSColor* backgroundColor;
@property BOOL hasShadow;
@property(nullable, strong) NSAppearance* appearance API_AVAILABLE(macos(10.9));
@property(nullable, strong) __kindof NSView* contentView;
@property NSWindowLevel level;
@property NSWindowCollectionBehavior collectionBehavior API_AVAILABLE(macos(10.5));
- (void)orderFrontRegardless;
- (void)center;
- (void)setFrame:(NSRect)frameRect display:(BOOL)flag;
@property(readonly) NSRect frame;
@end

NS_ASSUME_NONNULL_END

#endif  // __OBJC__
