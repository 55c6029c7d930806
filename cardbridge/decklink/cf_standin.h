// Platform strings and the object-runtime autorelease pool, as this program and the
// simulated card driver use them.
//
// On a Mac these come from Core Foundation and the Objective-C runtime. Elsewhere this
// small stand-in gives the same calls: a CFStringRef is an immutable UTF-8 string that
// its receiver releases exactly once with CFRelease; CFStringGetCString copies it into a
// caller's buffer with a terminating zero and fails (false) when it does not fit. The
// pool calls do nothing beyond pairing push and pop.
#pragma once

#include <cstdint>

using CFIndex = long;
using CFStringEncoding = uint32_t;
using CFTypeRef = const void*;
struct CFStringStandin;
using CFStringRef = const CFStringStandin*;

constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;

extern "C" {
// Creates a string from zero-terminated UTF-8 text. The caller owns the result.
CFStringRef CFStringCreateWithCString(const void* allocator, const char* text,
                                      CFStringEncoding encoding);
// Copies the string as zero-terminated text in `encoding` (only UTF-8 is known) into
// `buffer` of `bufferSize` bytes. False when the text and its zero do not fit.
bool CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize,
                        CFStringEncoding encoding);
// Drops the caller's reference; the string is gone afterwards.
void CFRelease(CFTypeRef object);

void* objc_autoreleasePoolPush(void);
void objc_autoreleasePoolPop(void* pool);
}
