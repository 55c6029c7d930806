#include "cardsim/scenario_playout.h"

#include <initializer_list>
#include <limits>

#include "cardsim/scenario_json.h"

namespace cardsim {
namespace {

using nlohmann::json;

// Output calls a scenario may make fail; the last two are calls on a frame's pixel buffer.
constexpr std::string_view kOutputCalls[] = {
    "EnableVideoOutput",     "DisableVideoOutput",
    "CreateVideoFrame",      "ScheduleVideoFrame",
    "SetScheduledFrameCompletionCallback", "SetAudioCallback",
    "EnableAudioOutput",     "DisableAudioOutput",
    "BeginAudioPreroll",     "EndAudioPreroll",
    "ScheduleAudioSamples",  "GetBufferedAudioSampleFrameCount",
    "StartScheduledPlayback", "StopScheduledPlayback",
    "StartAccess",           "GetBytes"};

int64_t count(const json& value, const std::string& path, const char* what) {
  if (value.is_number_unsigned() &&
      value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return static_cast<int64_t>(value.get<uint64_t>());
  }
  if (value.is_number_integer() && !value.is_number_unsigned() && value.get<int64_t>() >= 0) {
    return value.get<int64_t>();
  }
  bad(path, what);
}

std::set<int64_t> numberList(const json& object, const std::string& path, std::string_view key) {
  std::set<int64_t> numbers;
  auto it = object.find(key);
  if (it == object.end()) return numbers;
  const std::string listPath = at(path, key);
  if (!it->is_array()) bad(listPath, "expected an array of frame numbers");
  for (size_t i = 0; i < it->size(); ++i) {
    numbers.insert(count((*it)[i], at(listPath, i), "expected a frame number (an integer, 0 or more)"));
  }
  return numbers;
}

PlayoutSpec read(const json& value, const std::string& path) {
  PlayoutSpec spec;
  if (value.is_null()) return spec;
  if (!value.is_object()) bad(path, "expected an object");
  checkKeys(value, path, {"fail", "late", "dropped", "stallAfter", "createFails", "buffer"});

  if (auto it = value.find("fail"); it != value.end()) {
    const std::string listPath = at(path, "fail");
    if (!it->is_array()) bad(listPath, "expected an array of call names");
    for (size_t i = 0; i < it->size(); ++i) {
      const json& name = (*it)[i];
      bool known = false;
      if (name.is_string()) {
        for (std::string_view call : kOutputCalls) known = known || name.get<std::string>() == call;
      }
      if (!known) bad(at(listPath, i), "not an output call that can fail");
      spec.failingCalls.insert(name.get<std::string>());
    }
  }
  spec.late = numberList(value, path, "late");
  spec.dropped = numberList(value, path, "dropped");
  for (int64_t frame : spec.late) {
    if (spec.dropped.count(frame)) bad(at(path, "late"), "frame " + std::to_string(frame) + " is also dropped");
  }
  if (auto it = value.find("stallAfter"); it != value.end()) {
    spec.stallAfter = count(*it, at(path, "stallAfter"), "expected a number of completions (0 or more)");
  }
  spec.createFails = numberList(value, path, "createFails");
  if (auto it = value.find("buffer"); it != value.end()) {
    const std::string text = it->is_string() ? it->get<std::string>() : "";
    if (text == "current") spec.buffer = Revisions::Current;
    else if (text == "15.3.1") spec.buffer = Revisions::Older;
    else if (text == "both") spec.buffer = Revisions::Both;
    else if (text == "none") spec.buffer = Revisions::None;
    else bad(at(path, "buffer"), "expected one of \"current\", \"15.3.1\", \"both\", \"none\"");
  }
  return spec;
}

}  // namespace

bool readPlayoutSpec(const CardSpec& card, PlayoutSpec* spec, std::string* error) {
  try {
    *spec = read(card.playout, "playout");
    return true;
  } catch (const SpecError& e) {
    *error = e.text;
    return false;
  }
}

bool checkOutputSide(const Scenario& scenario, std::string* error) {
  for (size_t i = 0; i < scenario.cards.size(); ++i) {
    PlayoutSpec spec;
    std::string why;
    if (!readPlayoutSpec(scenario.cards[i], &spec, &why)) {
      *error = "cards[" + std::to_string(i) + "]." + why;
      return false;
    }
  }
  return true;
}

}  // namespace cardsim
