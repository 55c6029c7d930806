// The one reader of the simulated card's record file (cardsim/README.md): one JSON object
// a line, each what the card did.
//
// Promises: readRecordText splits the file into its lines as they stand, a last line the
// card has not finished included, and says whether the file ends in one. The parsed forms
// keep every line in order; a line that is not JSON becomes a discarded value (or, where a
// test expects it, fails the test), and readWholeRecordLines drops those, for a record the
// card still writes. `Json` is nlohmann::ordered_json where the order of a line's fields
// matters.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

struct RecordText {
  std::vector<std::string> lines;
  bool cutShort = false;  // the last line has no newline yet
};

inline RecordText readRecordText(const std::string& path) {
  const std::string all = readFile(path);
  return RecordText{splitLines(all), !all.empty() && all.back() != '\n'};
}

// The lines parsed; one that is not JSON as a discarded value.
template <class Json = nlohmann::json>
std::vector<Json> parseRecord(const std::vector<std::string>& lines) {
  std::vector<Json> parsed;
  for (const std::string& text : lines) parsed.push_back(Json::parse(text, nullptr, false));
  return parsed;
}

// The lines parsed, failing the test on each that is not JSON (kept as a discarded value).
template <class Json = nlohmann::json>
std::vector<Json> parseRecordExpectingJson(const std::vector<std::string>& lines) {
  std::vector<Json> parsed = parseRecord<Json>(lines);
  for (size_t i = 0; i < parsed.size(); ++i) EXPECT_FALSE(parsed[i].is_discarded()) << lines[i];
  return parsed;
}

// Every line of the file at `path`, parsed.
template <class Json = nlohmann::json>
std::vector<Json> readRecord(const std::string& path) {
  return parseRecord<Json>(readRecordText(path).lines);
}

// Every line of the file at `path`, parsed, failing the test on each that is not JSON.
template <class Json = nlohmann::json>
std::vector<Json> readRecordExpectingJson(const std::string& path) {
  return parseRecordExpectingJson<Json>(readRecordText(path).lines);
}

// The record while the card still writes it: its whole lines only.
template <class Json = nlohmann::json>
std::vector<Json> readWholeRecordLines(const std::string& path) {
  std::vector<Json> lines = readRecord<Json>(path);
  std::erase_if(lines, [](const Json& line) { return !line.is_object(); });
  return lines;
}

// The lines of one event, in order.
template <class Json>
std::vector<Json> recordEvents(const std::vector<Json>& lines, const std::string& event) {
  std::vector<Json> found;
  for (const Json& line : lines) {
    if (line.value("event", "") == event) found.push_back(line);
  }
  return found;
}

}  // namespace testsupport
