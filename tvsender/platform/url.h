// Stream addresses. parseUrl is the platform URL parser: it refuses an empty text and any
// text that is not a well-formed URI reference.
//
// Promises: pure, callable from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tvsender::platform {

class Url {
 public:
  const std::string& text() const { return text_; }

 private:
  friend std::optional<Url> parseUrl(std::string_view text);
  explicit Url(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

std::optional<Url> parseUrl(std::string_view text);

}  // namespace tvsender::platform
