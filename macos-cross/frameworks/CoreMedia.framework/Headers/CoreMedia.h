// Core Media time as the caster uses it, declared for the macOS cross-build only: the
// time and time range values, their flags and test macros, the constants and the
// arithmetic the live-edge correction needs. Plain C, so C++ sources can use it too. A
// build on a Mac includes the SDK's own header instead.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <os/availability.h>
#include <stdint.h>

#ifdef __cplusplus
#define CM_EXPORT extern "C"
#else
#define CM_EXPORT extern
#endif

typedef double Float64;

// Core Media lays its times out with 4-byte alignment: a CMTime is 24 bytes aligned to 4,
// which matters to any struct that embeds one.
#pragma pack(push, 4)

typedef int64_t CMTimeValue;
typedef int32_t CMTimeScale;  // must be positive
typedef int64_t CMTimeEpoch;

typedef CF_OPTIONS(uint32_t, CMTimeFlags){
    kCMTimeFlags_Valid = 1UL << 0,
    kCMTimeFlags_HasBeenRounded = 1UL << 1,
    kCMTimeFlags_PositiveInfinity = 1UL << 2,
    kCMTimeFlags_NegativeInfinity = 1UL << 3,
    kCMTimeFlags_Indefinite = 1UL << 4,
    kCMTimeFlags_ImpliedValueFlagsMask =
        kCMTimeFlags_PositiveInfinity | kCMTimeFlags_NegativeInfinity | kCMTimeFlags_Indefinite,
};

typedef struct {
  CMTimeValue value;
  CMTimeScale timescale;
  CMTimeFlags flags;
  CMTimeEpoch epoch;
} CMTime;

typedef struct {
  CMTime start;
  CMTime duration;
} CMTimeRange;

#pragma pack(pop)

#define kCMTimeMaxTimescale 0x7fffffffL

#define CMTIME_IS_VALID(time) ((Boolean)(((time).flags & kCMTimeFlags_Valid) != 0))
#define CMTIME_IS_INVALID(time) (!CMTIME_IS_VALID(time))
#define CMTIME_IS_POSITIVE_INFINITY(time) \
  ((Boolean)(CMTIME_IS_VALID(time) && (((time).flags & kCMTimeFlags_PositiveInfinity) != 0)))
#define CMTIME_IS_NEGATIVE_INFINITY(time) \
  ((Boolean)(CMTIME_IS_VALID(time) && (((time).flags & kCMTimeFlags_NegativeInfinity) != 0)))
#define CMTIME_IS_INDEFINITE(time) \
  ((Boolean)(CMTIME_IS_VALID(time) && (((time).flags & kCMTimeFlags_Indefinite) != 0)))
#define CMTIME_IS_NUMERIC(time)                                                          \
  ((Boolean)(((time).flags & (kCMTimeFlags_Valid | kCMTimeFlags_ImpliedValueFlagsMask)) == \
             kCMTimeFlags_Valid))

CM_EXPORT const CMTime kCMTimeInvalid API_AVAILABLE(macos(10.7));
CM_EXPORT const CMTime kCMTimeIndefinite API_AVAILABLE(macos(10.7));
CM_EXPORT const CMTime kCMTimePositiveInfinity API_AVAILABLE(macos(10.7));
CM_EXPORT const CMTime kCMTimeNegativeInfinity API_AVAILABLE(macos(10.7));
CM_EXPORT const CMTime kCMTimeZero API_AVAILABLE(macos(10.7));

CM_EXPORT CMTime CMTimeMake(int64_t value, int32_t timescale) API_AVAILABLE(macos(10.7));
CM_EXPORT CMTime CMTimeMakeWithSeconds(Float64 seconds, int32_t preferredTimescale)
    API_AVAILABLE(macos(10.7));
CM_EXPORT Float64 CMTimeGetSeconds(CMTime time) API_AVAILABLE(macos(10.7));
CM_EXPORT CMTime CMTimeSubtract(CMTime lhs, CMTime rhs) API_AVAILABLE(macos(10.7));
CM_EXPORT int32_t CMTimeCompare(CMTime time1, CMTime time2) API_AVAILABLE(macos(10.7));
CM_EXPORT CMTime CMTimeMaximum(CMTime time1, CMTime time2) API_AVAILABLE(macos(10.7));
CM_EXPORT CMTimeRange CMTimeRangeMake(CMTime start, CMTime duration) API_AVAILABLE(macos(10.7));
CM_EXPORT CMTime CMTimeRangeGetEnd(CMTimeRange range) API_AVAILABLE(macos(10.7));
