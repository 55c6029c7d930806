// The driver's texts on macOS: Core Foundation strings, released by the receiver.
#include "decklink/platform_string.h"

#include <CoreFoundation/CoreFoundation.h>

#include <limits>

size_t platformStringBufferBytes(PlatformString string) {
  if (!string) return 0;
  // The most UTF-8 the string's UTF-16 units can take, and the terminating zero.
  const CFIndex most =
      CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8);
  if (most < 0 || most >= std::numeric_limits<CFIndex>::max()) return 0;  // kCFNotFound
  return static_cast<size_t>(most) + 1;
}

bool copyPlatformString(PlatformString string, char* buffer, size_t bufferSize) {
  if (!string || !buffer || bufferSize == 0) return false;
  return CFStringGetCString(string, buffer, static_cast<CFIndex>(bufferSize),
                            kCFStringEncodingUTF8);
}

void releasePlatformString(PlatformString string) {
  if (string) CFRelease(string);
}

PlatformString newPlatformString(const char* text) {
  return text ? CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8)
              : nullptr;
}
