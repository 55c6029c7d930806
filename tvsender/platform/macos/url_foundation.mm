// The URL parser on NSURL: a text is a stream address when URLWithString: accepts it.
// Empty texts, texts that are not UTF-8 and texts with a NUL inside are refused first.
#import <Foundation/Foundation.h>

#include "tvsender/platform/url.h"

namespace tvsender::platform {

std::optional<Url> parseUrl(std::string_view text) {
  if (text.empty() || text.find('\0') != std::string_view::npos) return std::nullopt;
  @autoreleasepool {
    NSString* string = [[NSString alloc] initWithBytes:text.data() length:text.size() encoding:NSUTF8StringEncoding];
    if (!string || ![NSURL URLWithString:string]) return std::nullopt;
  }
  return Url(std::string(text));
}

}  // namespace tvsender::platform
