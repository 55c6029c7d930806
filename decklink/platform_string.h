// Platform strings: the texts the card driver hands out (card, model and mode names).
//
// On Linux the driver hands out a plain zero-terminated C string that the receiver frees
// with free(); on macOS a Core Foundation string that the receiver reads with
// CFStringGetCString and releases with CFRelease. This header names the type and the three
// things this project does with one; the build picks the implementation file
// (platform_string_posix.cpp or platform_string_macos.cpp). Callers never see the
// difference, and nothing here defines a Core Foundation name.
#pragma once

#include <cstddef>

#if defined(__APPLE__)
#include <CoreFoundation/CoreFoundation.h>
using PlatformString = CFStringRef;
#else
using PlatformString = const char*;
#endif

// Bytes a buffer needs to take `string` whole as zero-terminated UTF-8 (at least enough; its
// zero included); 0 for none or when the size cannot be counted.
size_t platformStringBufferBytes(PlatformString string);

// Copies `string` as zero-terminated UTF-8 into `buffer` of `bufferSize` bytes. False, with
// nothing promised about `buffer`, when `string` is none or the text and its zero do not
// fit. Does not release `string`.
bool copyPlatformString(PlatformString string, char* buffer, size_t bufferSize);

// Drops the receiver's ownership of `string`; none is allowed and does nothing.
void releasePlatformString(PlatformString string);

// A new platform string holding `text`, owned by the receiver, as the driver would hand it
// out; none when it cannot be made. For the simulated drivers and test fakes.
PlatformString newPlatformString(const char* text);
