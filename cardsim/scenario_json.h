// Checked reading of scenario JSON, shared by the scenario loader and the playout and
// capture objects it hands on.
//
// Promises: every refusal throws ScenarioError whose text is "<path>: <what is wrong>", with
// the path written as the scenario's keys and indexes ("cards[1].playout.late"), so the
// loader can report exactly where a scenario is wrong.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace cardsim {

struct ScenarioError {
  std::string text;
};

[[noreturn]] inline void bad(const std::string& path, const std::string& what) {
  throw ScenarioError{path + ": " + what};
}

inline std::string at(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}

inline std::string at(const std::string& path, size_t index) {
  return path + "[" + std::to_string(index) + "]";
}

// Names that become part of a shared-memory path (cables, references): 1 to 64 of
// A-Z a-z 0-9 - _ .
inline bool validSharedName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// Refuses any key of `object` that is not in `known`.
inline void checkKeys(const nlohmann::json& object, const std::string& path,
                      std::initializer_list<std::string_view> known) {
  for (const auto& item : object.items()) {
    bool found = false;
    for (std::string_view key : known) found = found || item.key() == key;
    if (!found) bad(at(path, item.key()), "unknown key");
  }
}

}  // namespace cardsim
