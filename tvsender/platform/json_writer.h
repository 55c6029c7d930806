// The JSON writer behind status lines.
//
// Promises: compact text (no blanks or line breaks), keys in the order given, booleans as
// true/false, the solidus written escaped ("\/"). Refuses (returns nothing) rather than
// produce text that is not valid UTF-8. Pure, callable from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tvsender::platform {

using JsonValue = std::variant<std::string, bool, int64_t>;
using JsonObject = std::vector<std::pair<std::string, JsonValue>>;

std::optional<std::string> writeJson(const JsonObject& object);

}  // namespace tvsender::platform
