// AVFoundation as the caster uses it, declared for the macOS cross-build only: the player,
// its items, the route detector with its change notification, and NSValue's Core Media
// values. Only what the project calls is declared; a build on a Mac includes the SDK's
// own header instead.
#pragma once

#include <CoreMedia/CoreMedia.h>
#include <Foundation/Foundation.h>

#ifdef __OBJC__

#ifdef __cplusplus
#define AVF_EXPORT extern "C"
#else
#define AVF_EXPORT extern
#endif

NS_ASSUME_NONNULL_BEGIN

@interface NSValue (NSValueAVFoundationExtensions)
+ (NSValue*)valueWithCMTime:(CMTime)time API_AVAILABLE(macos(10.7));
@property(readonly) CMTime CMTimeValue API_AVAILABLE(macos(10.7));
+ (NSValue*)valueWithCMTimeRange:(CMTimeRange)timeRange API_AVAILABLE(macos(10.7));
@property(readonly) CMTimeRange CMTimeRangeValue API_AVAILABLE(macos(10.7));
@end

// Player items. Made only from an address (there is no plain init).
typedef NS_ENUM(NSInteger, AVPlayerItemStatus){
    AVPlayerItemStatusUnknown = 0,
    AVPlayerItemStatusReadyToPlay = 1,
    AVPlayerItemStatusFailed = 2,
};

API_AVAILABLE(macos(10.7))
@interface AVPlayerItem : NSObject
- (instancetype)init NS_UNAVAILABLE;
+ (instancetype)new NS_UNAVAILABLE;
- (instancetype)initWithURL:(NSURL*)URL;
// Key-value observable.
@property(readonly) AVPlayerItemStatus status;
// Set only when the status is failed.
@property(readonly, nullable) NSError* error;
@property NSTimeInterval preferredForwardBufferDuration API_AVAILABLE(macos(10.12));
@property(nonatomic) BOOL automaticallyPreservesTimeOffsetFromLive API_AVAILABLE(macos(10.15));
@property CMTime configuredTimeOffsetFromLive API_AVAILABLE(macos(10.15));
// NSValues holding CMTimeRanges; they may have gaps between them.
@property(readonly) NSArray<NSValue*>* seekableTimeRanges;
@end

// The player.
typedef NS_ENUM(NSInteger, AVPlayerStatus){
    AVPlayerStatusUnknown = 0,
    AVPlayerStatusReadyToPlay = 1,
    AVPlayerStatusFailed = 2,
};

API_AVAILABLE(macos(10.7))
@interface AVPlayer : NSObject
@property(nonatomic, readonly) AVPlayerStatus status;
@property(nonatomic, readonly, nullable) AVPlayerItem* currentItem;
- (void)replaceCurrentItemWithPlayerItem:(nullable AVPlayerItem*)item;
- (void)play;
- (void)pause;
// Not key-value observable.
- (CMTime)currentTime;
- (void)seekToTime:(CMTime)time;
@property(nonatomic) BOOL automaticallyWaitsToMinimizeStalling API_AVAILABLE(macos(10.12));
@property float volume;
@property BOOL allowsExternalPlayback API_AVAILABLE(macos(10.11));
// Observed under its property name, "externalPlaybackActive".
@property(nonatomic, readonly, getter=isExternalPlaybackActive) BOOL externalPlaybackActive
    API_AVAILABLE(macos(10.11));
@end

// The route detector. Changes of multipleRoutesDetected are announced by the notification
// below.
API_AVAILABLE(macos(10.13))
@interface AVRouteDetector : NSObject
@property(getter=isRouteDetectionEnabled) BOOL routeDetectionEnabled;
@property(readonly) BOOL multipleRoutesDetected;
@end

AVF_EXPORT NSNotificationName const AVRouteDetectorMultipleRoutesDetectedDidChangeNotification
    API_AVAILABLE(macos(10.13));

NS_ASSUME_NONNULL_END

#endif  // __OBJC__
