// The driver's texts on macOS: Core Foundation strings, released by the receiver.
#include "decklink/platform_string.h"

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
