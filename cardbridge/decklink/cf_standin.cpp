/*
 * Backs the platform string calls with one heap object holding a std::string: creating allocates
 * it, reading copies it out and releasing deletes it. No count is kept, so one release ends it.
 */
#include "cardbridge/decklink/cf_standin.h"

#include <cstring>
#include <string>

struct CFStringStandin {
  std::string text;
};

extern "C" {

CFStringRef CFStringCreateWithCString(const void*, const char* text, CFStringEncoding) {
  return new CFStringStandin{text ? std::string(text) : std::string()};
}

bool CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize,
                        CFStringEncoding encoding) {
  if (!string || !buffer || bufferSize <= 0 || encoding != kCFStringEncodingUTF8) return false;
  const std::string& text = string->text;
  // The terminating zero counts too: 4 bytes of text need a 5-byte buffer.
  if (static_cast<CFIndex>(text.size()) + 1 > bufferSize) return false;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

void CFRelease(CFTypeRef object) { delete static_cast<const CFStringStandin*>(object); }

void* objc_autoreleasePoolPush(void) {
  static int token;
  return &token;
}

void objc_autoreleasePoolPop(void*) {}
}
