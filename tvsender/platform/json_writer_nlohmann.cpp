// The JSON writer: nlohmann-json's compact dump, keys in insertion order, with the solidus
// escaped afterwards. In compact output a '/' can only stand inside a string (keys and
// values alike), never in an escape sequence nlohmann writes, and the byte 0x2F is never
// part of a multi-byte UTF-8 sequence, so every '/' in the text is one to escape.
#include <nlohmann/json.hpp>

#include "tvsender/platform/json_writer.h"

namespace tvsender::platform {

std::optional<std::string> writeJson(const JsonObject& object) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  for (const auto& [key, value] : object) {
    std::visit([&json, &k = key](const auto& v) { json[k] = v; }, value);
  }
  std::string text;
  try {
    text = json.dump();  // strict: invalid UTF-8 throws
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  std::string escaped;
  escaped.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '/') escaped.push_back('\\');
    escaped.push_back(c);
  }
  return escaped;
}

}  // namespace tvsender::platform
