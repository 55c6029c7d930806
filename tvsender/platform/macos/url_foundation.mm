// The URL parser on NSURL: a text is a stream address when NSURL accepts it as it stands.
// Empty texts, texts that are not UTF-8 and texts with a NUL inside are refused first.
//
// From the macOS 14 SDK on, URLWithString: percent-encodes characters a URL may not hold
// instead of refusing the text, so what it accepts would depend on the SDK the program
// was linked against; URLWithString:encodingInvalidCharacters:NO refuses them as before.
#import <Foundation/Foundation.h>

#include "tvsender/platform/macos/nsurl_macos.h"
#include "tvsender/platform/url.h"

namespace tvsender::platform {

NSURL* _Nullable strictURL(NSString* text) {
  if (@available(macOS 14.0, *)) return [NSURL URLWithString:text encodingInvalidCharacters:NO];
  return [NSURL URLWithString:text];
}

std::optional<Url> parseUrl(std::string_view text) {
  if (text.empty() || text.find('\0') != std::string_view::npos) return std::nullopt;
  @autoreleasepool {
    NSString* string = [[NSString alloc] initWithBytes:text.data() length:text.size() encoding:NSUTF8StringEncoding];
    if (!string || !strictURL(string)) return std::nullopt;
  }
  return Url(std::string(text));
}

}  // namespace tvsender::platform
