// The URL parser: RFC 3986 URI references through uriparser. The whole text must parse;
// an empty text is refused.
#include <uriparser/Uri.h>

#include "tvsender/platform/url.h"

namespace tvsender::platform {

std::optional<Url> parseUrl(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // uriparser reads up to the end pointer; an embedded NUL is not part of any URI.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  UriUriA uri;
  const char* errorPos = nullptr;
  int rc = uriParseSingleUriExA(&uri, text.data(), text.data() + text.size(), &errorPos);
  if (rc != URI_SUCCESS) return std::nullopt;
  uriFreeUriMembersA(&uri);
  return Url(std::string(text));
}

}  // namespace tvsender::platform
