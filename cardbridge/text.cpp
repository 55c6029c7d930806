/*
 * Converts text, packed four-byte codes and platform strings, answering unusable input with an
 * empty string or 0 instead of an error.
 */
#include "cardbridge/text.h"

namespace cardbridge {

std::string jsonEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Unsigned, because where char is signed, UTF-8 bytes from 0x80 up would compare below 0x21
    // and become spaces.
    const auto byte = static_cast<uint8_t>(c);
    if (c == '\\' || c == '"') {
      out.push_back('\\');
      out.push_back(c);
    } else if (byte < 0x21) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string fourccText(uint32_t code) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((code >> shift) & 0xFF);
    // 0x41420043 gives "AB".
    if (c == '\0') break;
    out.push_back(c);
  }
  return out;
}

std::string utf8Text(PlatformString string) {
  if (!string) return {};
  char buffer[512];
  if (!copyPlatformString(string, buffer, sizeof buffer)) return {};
  return std::string(buffer);
}

uint32_t modeCodeOf(std::string_view modeId) {
  if (modeId.size() != 4) return 0;
  uint32_t code = 0;
  for (char c : modeId) code = code << 8 | static_cast<uint8_t>(c);
  return code;
}

}  // namespace cardbridge
