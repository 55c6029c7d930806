// Small text helpers shared by the listing and the capture status: JSON string bodies,
// four-character codes and platform strings.
//
// Promises: none of them fails. jsonEscape gives valid UTF-8 whatever bytes the card gave;
// the caller copies its result into its JSON by hand.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "decklink/platform_string.h"

namespace cardbridge {

// Makes `text` safe between the quotes of a JSON string: a backslash or a double quote
// gets a backslash before it; any other byte below 0x21 (control characters and the
// space) becomes one space; well-formed UTF-8 passes unchanged, sequences whole; each byte
// of 0x80 and above that is not part of well-formed UTF-8 becomes \u00XX (upper-case hex),
// so the result is valid UTF-8 and valid between JSON quotes.
std::string jsonEscape(std::string_view text);

// The four characters of a code, most significant byte first, up to the first zero byte.
std::string fourccText(uint32_t code);

// The other way: the display-mode code a four-byte identifier names, first character in the most
// significant byte ("Hp30" is 0x48703330). Any other length gives 0, which no card offers.
uint32_t modeCodeOf(std::string_view modeId);

// A platform string as UTF-8, whatever its length (up to its first zero byte). Empty when
// `string` is none or cannot be converted. Does not release `string`.
std::string utf8Text(PlatformString string);

}  // namespace cardbridge
