#include "cardbridge/text.h"

#include <cstring>
#include <vector>

namespace cardbridge {

namespace {

// The length of the well-formed UTF-8 sequence at the start of `rest` (whose first byte is
// 0x80 or above), or 0 when it is none: a stray continuation byte, an overlong form, a
// surrogate, a code point beyond U+10FFFF or a sequence cut short.
size_t utf8SequenceAt(std::string_view rest) {
  const auto at = [&](size_t i) { return static_cast<uint8_t>(rest[i]); };
  const uint8_t lead = at(0);
  size_t length = 0;
  uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong below U+0800
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong below U+10000
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  if (rest.size() < length || at(1) < low || at(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string jsonEscape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    const auto byte = static_cast<uint8_t>(c);
    if (c == '\\' || c == '"') {
      out.push_back('\\');
      out.push_back(c);
    } else if (byte < 0x21) {
      out.push_back(' ');
    } else if (byte < 0x80) {
      out.push_back(c);
    } else if (const size_t length = utf8SequenceAt(text.substr(i)); length != 0) {
      out.append(text.substr(i, length));
      i += length;
      continue;
    } else {
      // A byte that is not part of well-formed UTF-8 is written as the code point of the
      // same number, so the line stays valid UTF-8 and the host can still tell the byte.
      out += "\\u00";
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    }
    ++i;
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
  const size_t bytes = platformStringBufferBytes(string);
  if (bytes == 0) return {};
  std::vector<char> buffer(bytes);
  if (!copyPlatformString(string, buffer.data(), buffer.size())) return {};
  return std::string(buffer.data(), ::strnlen(buffer.data(), buffer.size()));
}

uint32_t modeCodeOf(std::string_view modeId) {
  if (modeId.size() != 4) return 0;
  uint32_t code = 0;
  for (char c : modeId) code = code << 8 | static_cast<uint8_t>(c);
  return code;
}

}  // namespace cardbridge
