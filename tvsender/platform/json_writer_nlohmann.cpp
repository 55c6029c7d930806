// The JSON writer: nlohmann-json's compact dump, keys in insertion order, with the solidus
// escaped afterwards (nlohmann never escapes it).
#include <nlohmann/json.hpp>

#include "tvsender/platform/json_text.h"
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
  return escapeSolidus(text);
}

}  // namespace tvsender::platform
