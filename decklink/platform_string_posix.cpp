// The driver's texts on Linux: C strings from malloc, freed by the receiver.
#include <cstdlib>
#include <cstring>

#include "decklink/platform_string.h"

size_t platformStringBufferBytes(PlatformString string) {
  return string ? std::strlen(string) + 1 : 0;
}

bool copyPlatformString(PlatformString string, char* buffer, size_t bufferSize) {
  if (!string || !buffer || bufferSize == 0) return false;
  const size_t length = std::strlen(string);
  if (length + 1 > bufferSize) return false;
  std::memcpy(buffer, string, length + 1);
  return true;
}

void releasePlatformString(PlatformString string) {
  // The driver gave up ownership of this memory; free() is how it is given back.
  std::free(const_cast<char*>(string));
}

PlatformString newPlatformString(const char* text) { return text ? strdup(text) : nullptr; }
