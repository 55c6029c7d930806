// Four-character codes and interface identifiers as the texts the record file uses.
//
// Promises: `fourccBytes` gives the code's four bytes, most significant first, exactly as
// they are (a trailing space or a zero byte stays; the bridge's `fourccText` stops at a
// zero byte, hence the other name); `iidText` gives the identifier in its
// usual written form, upper-case hexadecimal.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "decklink/decklink_api.h"

namespace cardsim {

inline std::string fourccBytes(uint32_t code) {
  return std::string{static_cast<char>(code >> 24), static_cast<char>(code >> 16),
                     static_cast<char>(code >> 8), static_cast<char>(code)};
}

inline std::string iidText(const IID& iid) {
  std::string text;
  char digits[3];
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(iid.bytes[i]));
    text += digits;
  }
  return text;
}

}  // namespace cardsim
