/*
 * Reads a card's playout JSON into a PlayoutScenario and checks it on the way. Inside the file a
 * refusal travels as a thrown ScenarioError; readPlayout turns it into a false return with an
 * error text. checkOutputSide runs the same reading over the cards in order, keeps only the
 * verdict and puts the card's index in front of the text.
 */
#include "cardsim/scenario_playout.h"

#include <initializer_list>
#include <limits>

#include "cardsim/scenario_json.h"

namespace cardsim {
namespace {

using nlohmann::json;

// Output calls a scenario may make fail; StartAccess and GetBytes are calls on a frame's
// pixel buffer.
constexpr std::string_view kOutputCalls[] = {
    "EnableVideoOutput",     "DisableVideoOutput",
    "CreateVideoFrame",      "CreateVideoFrameWithBuffer",
    "ScheduleVideoFrame",
    "SetScheduledFrameCompletionCallback", "SetAudioCallback",
    "EnableAudioOutput",     "DisableAudioOutput",
    "BeginAudioPreroll",     "EndAudioPreroll",
    "ScheduleAudioSamples",  "GetBufferedAudioSampleFrameCount",
    "StartScheduledPlayback", "StopScheduledPlayback",
    "StartAccess",           "GetBytes",
    "GetScheduledStreamTime", "GetHardwareReferenceClock",
    "GetFrameCompletionReferenceTimestamp", "GetReferenceStatus"};

// The JSON parser stores 5 as unsigned and -5 as signed, while a value built in code from an int
// is signed even when positive, hence the two branches. 9223372036854775808 fails the first range
// test and is kept out of the second branch by its unsigned type, so it is refused rather than
// wrapped to a negative number. 5.0 is a float and is refused too.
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

// An absent key gives an empty set, and a frame listed twice counts once.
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

// Null gives the defaults; any other value that is not an object is an error.
PlayoutScenario read(const json& value, const std::string& path) {
  PlayoutScenario playout;
  if (value.is_null()) return playout;
  if (!value.is_object()) bad(path, "expected an object");
  checkKeys(value, path,
            {"fail", "late", "dropped", "stallAfter", "createFails", "buffer", "stopHangs"});
  if (auto it = value.find("stopHangs"); it != value.end()) {
    if (!it->is_boolean()) bad(at(path, "stopHangs"), "expected true or false");
    playout.stopHangs = it->get<bool>();
  }

  if (auto it = value.find("fail"); it != value.end()) {
    const std::string listPath = at(path, "fail");
    if (!it->is_array()) bad(listPath, "expected an array of call names");
    for (size_t i = 0; i < it->size(); ++i) {
      const json& name = (*it)[i];
      bool known = false;
      if (name.is_string()) {
        // Names must match the table exactly, including case, since fails() later looks up the
        // same spelling.
        for (std::string_view call : kOutputCalls) known = known || name.get<std::string>() == call;
      }
      if (!known) bad(at(listPath, i), "not an output call that can fail");
      playout.failingCalls.insert(name.get<std::string>());
    }
  }
  playout.late = numberList(value, path, "late");
  playout.dropped = numberList(value, path, "dropped");
  // A frame can have only one outcome, so the two sets must not overlap; both have to be read
  // before this check. Sets are sorted, so with late [9, 4] and dropped [4, 9] the error names
  // frame 4.
  for (int64_t frame : playout.late) {
    if (playout.dropped.count(frame)) bad(at(path, "late"), "frame " + std::to_string(frame) + " is also dropped");
  }
  // 0 is allowed and means a stall before the first completion. The -1 for "never" cannot be
  // written in the scenario; it comes from leaving the key out.
  if (auto it = value.find("stallAfter"); it != value.end()) {
    playout.stallAfter = count(*it, at(path, "stallAfter"), "expected a number of completions (0 or more)");
  }
  playout.createFails = numberList(value, path, "createFails");
  // Leaving the key out differs from "none": the optional then stays empty and the creating
  // output's revision applies, whereas "none" stores Revisions::None.
  if (auto it = value.find("buffer"); it != value.end()) {
    const std::string text = it->is_string() ? it->get<std::string>() : "";
    if (text == "current") playout.buffer = Revisions::Current;
    else if (text == "15.3.1") playout.buffer = Revisions::Older;
    else if (text == "both") playout.buffer = Revisions::Both;
    else if (text == "none") playout.buffer = Revisions::None;
    else bad(at(path, "buffer"), "expected one of \"current\", \"15.3.1\", \"both\", \"none\"");
  }
  return playout;
}

}  // namespace

// read() returns before the assignment happens, so on failure *playout keeps its former value and
// only *error changes.
bool readPlayout(const CardSpec& card, PlayoutScenario* playout, std::string* error) {
  try {
    *playout = read(card.playout, "playout");
    return true;
  } catch (const ScenarioError& e) {
    *error = e.text;
    return false;
  }
}

// Stops at the first card that fails. A readPlayout text of "playout.late[2]: ..." for the second
// card becomes "cards[1].playout.late[2]: ...". On success *error is left alone.
bool checkOutputSide(const Scenario& scenario, std::string* error) {
  for (size_t i = 0; i < scenario.cards.size(); ++i) {
    PlayoutScenario playout;
    std::string why;
    if (!readPlayout(scenario.cards[i], &playout, &why)) {
      *error = "cards[" + std::to_string(i) + "]." + why;
      return false;
    }
  }
  return true;
}

}  // namespace cardsim
