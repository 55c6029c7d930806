/*
 * Reads the keys that describe what comes into the cards, each card's "capture" object and the
 * "cables" list, which the main scenario reader leaves as raw JSON. checkInputSide runs both
 * parsers over a whole scenario and throws the results away, so mistakes show up at load time.
 * readCapture and readCables run the same parsers again for callers that want the values, so both
 * uses apply the same rules. Inside, errors travel as ScenarioError, and the public functions turn
 * them into a false return with a text.
 */
#include "cardsim/scenario_capture.h"

#include <limits>

#include "decklink/decklink_api.h"
#include "cardsim/scenario_json.h"

namespace cardsim {
namespace {

using nlohmann::json;

// Input calls a scenario may make fail.
constexpr std::string_view kInputCalls[] = {
    "EnableVideoInput", "DisableVideoInput", "EnableAudioInput", "DisableAudioInput",
    "StartStreams",     "StopStreams",       "PauseStreams",     "FlushStreams",
    "SetCallback",      "GetHardwareReferenceClock"};

int64_t nonNegative(const json& value, const std::string& path) {
  // Unsigned and signed values are tested apart because the library keeps them as different kinds.
  // The bound refuses numbers above 2^63 - 1, which would turn negative in the cast.
  if (value.is_number_unsigned() &&
      value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return static_cast<int64_t>(value.get<uint64_t>());
  }
  if (value.is_number_integer() && !value.is_number_unsigned() && value.get<int64_t>() >= 0) {
    return value.get<int64_t>();
  }
  bad(path, "expected a frame number (an integer, 0 or more)");
}

uint32_t modeCode(const json& value, const std::string& path) {
  if (value.is_string() && value.get_ref<const std::string&>().size() == 4) {
    const std::string& t = value.get_ref<const std::string&>();
    // As in readCode, the uint8_t step stops bytes above 127 from spilling ones into the higher
    // bits.
    return static_cast<uint32_t>(static_cast<uint8_t>(t[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(t[3]));
  }
  // The signed test comes first and turns away negative numbers; the unsigned one then limits the
  // code to 32 bits.
  if (value.is_number_integer() && value.get<int64_t>() >= 0 &&
      value.get<uint64_t>() <= 0xFFFFFFFFu) {
    return static_cast<uint32_t>(value.get<uint64_t>());
  }
  bad(path, "expected a mode code (four bytes or an unsigned 32-bit integer) or null");
}

// The set makes order and repetition in the file irrelevant: [7, 3, 7] holds frames 3 and 7. An
// absent key gives an empty set.
std::set<int64_t> frameList(const json& object, const std::string& path, std::string_view key) {
  std::set<int64_t> frames;
  auto it = object.find(key);
  if (it == object.end()) return frames;
  const std::string listPath = at(path, key);
  if (!it->is_array()) bad(listPath, "expected an array of frame numbers");
  for (size_t i = 0; i < it->size(); ++i) frames.insert(nonNegative((*it)[i], at(listPath, i)));
  return frames;
}

// The spans must start at frame 0 and rise strictly, so each frame belongs to exactly one span,
// which lasts until the next begins. With spans from 0 and 100, frames 0 to 99 have the first and
// frame 100 the second. signalAt relies on this order.
std::vector<SignalSpan> readSignal(const CardSpec& card, const json& value,
                                   const std::string& path) {
  if (!value.is_array() || value.empty()) bad(path, "expected a non-empty array of spans");
  std::vector<SignalSpan> spans;
  for (size_t i = 0; i < value.size(); ++i) {
    const json& item = value[i];
    const std::string itemPath = at(path, i);
    if (!item.is_object()) bad(itemPath, "expected an object");
    checkKeys(item, itemPath, {"from", "mode"});
    SignalSpan span;
    auto from = item.find("from");
    if (from == item.end()) bad(at(itemPath, "from"), "missing");
    span.fromFrame = nonNegative(*from, at(itemPath, "from"));
    if (i == 0 && span.fromFrame != 0) bad(at(itemPath, "from"), "the first span starts at 0");
    if (i > 0 && span.fromFrame <= spans.back().fromFrame) {
      bad(at(itemPath, "from"), "must be later than the span before");
    }
    auto mode = item.find("mode");
    if (mode == item.end()) bad(at(itemPath, "mode"), "missing");
    if (mode->is_null()) {
      // The span's mode keeps its zero defaults here, timing included, so present has to be tested
      // before the mode is used.
      span.present = false;
    } else {
      const ModeSpec* known = findMode(card, modeCode(*mode, at(itemPath, "mode")));
      if (!known) bad(at(itemPath, "mode"), "not a mode of this card nor a standard one");
      // The mode is copied, so the span does not depend on the card's list staying alive.
      span.mode = *known;
    }
    spans.push_back(std::move(span));
  }
  return spans;
}

// A card without a "capture" key has null here and gets the defaults, including the signal filled
// in at the end. The path only serves the error texts.
CaptureScenario parseCapture(const CardSpec& card, const std::string& path) {
  CaptureScenario capture;
  const json& value = card.capture;
  if (!value.is_null()) {
    if (!value.is_object()) bad(path, "expected an object");
    checkKeys(value, path,
              {"signal", "sound", "stallAfter", "buffer", "noBuffer", "noBytes", "soundOnly",
               "fail", "stopHangs"});
    if (auto it = value.find("stopHangs"); it != value.end()) {
      if (!it->is_boolean()) bad(at(path, "stopHangs"), "expected true or false");
      capture.stopHangs = it->get<bool>();
    }
    if (auto it = value.find("signal"); it != value.end()) {
      capture.signal = readSignal(card, *it, at(path, "signal"));
    }
    if (auto it = value.find("sound"); it != value.end()) {
      if (!it->is_boolean()) bad(at(path, "sound"), "expected true or false");
      capture.sound = it->get<bool>();
    }
    if (auto it = value.find("stallAfter"); it != value.end()) {
      capture.stallAfter = nonNegative(*it, at(path, "stallAfter"));
    }
    if (auto it = value.find("buffer"); it != value.end()) {
      const std::string expected = "expected one of \"current\", \"15.3.1\", \"both\", \"none\"";
      if (!it->is_string()) bad(at(path, "buffer"), expected);
      const std::string& text = it->get_ref<const std::string&>();
      if (text == "current") capture.buffer = Revisions::Current;
      else if (text == "15.3.1") capture.buffer = Revisions::Older;
      else if (text == "both") capture.buffer = Revisions::Both;
      else if (text == "none") capture.buffer = Revisions::None;
      else bad(at(path, "buffer"), expected);
    }
    capture.noBuffer = frameList(value, path, "noBuffer");
    capture.noBytes = frameList(value, path, "noBytes");
    capture.soundOnly = frameList(value, path, "soundOnly");
    if (auto it = value.find("fail"); it != value.end()) {
      const std::string listPath = at(path, "fail");
      if (!it->is_array()) bad(listPath, "expected an array of call names");
      for (size_t i = 0; i < it->size(); ++i) {
        const json& item = (*it)[i];
        bool found = false;
        for (std::string_view call : kInputCalls) {
          found = found || (item.is_string() && item.get_ref<const std::string&>() == call);
        }
        if (!found) bad(at(listPath, i), "expected the name of an input call");
        capture.failingCalls.insert(item.get<std::string>());
      }
    }
  }
  // readSignal refuses an empty array, so an empty list here means that no "signal" was given.
  if (capture.signal.empty()) {
    SignalSpan always;
    // The lookup cannot come back null, because 1080p30 is among the standard modes that findMode
    // falls back on. A card that defines this code itself gets its own version.
    always.mode = *findMode(card, bmdModeHD1080p30);
    capture.signal.push_back(std::move(always));
  }
  return capture;
}

// Each cable is compared with those accepted before it, which checks every pair once. The names
// must differ, and an output or an input can have one cable at most.
std::vector<Cable> readCableList(const Scenario& scenario) {
  std::vector<Cable> cables;
  const json& value = scenario.cables;
  if (value.is_null()) return cables;
  if (!value.is_array()) bad("cables", "expected an array of cable objects");
  const int cardCount = static_cast<int>(scenario.cards.size());
  for (size_t i = 0; i < value.size(); ++i) {
    const json& item = value[i];
    const std::string path = at("cables", i);
    if (!item.is_object()) bad(path, "expected an object");
    checkKeys(item, path, {"name", "output", "input"});
    Cable cable;
    auto name = item.find("name");
    if (name == item.end()) bad(at(path, "name"), "missing");
    if (!name->is_string() || !validSharedName(name->get<std::string>())) {
      bad(at(path, "name"), "expected 1 to 64 of the characters A-Z a-z 0-9 - _ .");
    }
    cable.name = name->get<std::string>();
    // Either end may be left out, and a missing end counts as negative in the checks below.
    // Nothing stops both ends from naming the same card, which loops its output back to its own
    // input.
    for (const char* end : {"output", "input"}) {
      auto it = item.find(end);
      if (it == item.end()) continue;
      // With three cards the valid indexes are 0 to 2. The type is tested first, so that text or a
      // fraction is reported here and not converted.
      if (!it->is_number_integer() || it->get<int64_t>() < 0 || it->get<int64_t>() >= cardCount) {
        bad(at(path, end), "expected the index of a card of this scenario");
      }
      (end[0] == 'o' ? cable.output : cable.input) = static_cast<int>(it->get<int64_t>());
    }
    if (cable.output < 0 && cable.input < 0) bad(path, "needs an \"output\", an \"input\" or both");
    for (const Cable& other : cables) {
      if (other.name == cable.name) bad(at(path, "name"), "another cable has this name");
      // The test for 0 or more keeps two cables that both lack an output from being taken for a
      // clash.
      if (cable.output >= 0 && other.output == cable.output) {
        bad(at(path, "output"), "that card's output already has a cable");
      }
      if (cable.input >= 0 && other.input == cable.input) {
        bad(at(path, "input"), "that card's input already has a cable");
      }
    }
    // The cable supplies what this input sees, so a signal written in the card's own capture would
    // contradict it. The other capture keys may stay.
    if (cable.input >= 0) {
      const json& capture = scenario.cards[static_cast<size_t>(cable.input)].capture;
      if (capture.is_object() && capture.contains("signal")) {
        bad(at(path, "input"), "that card's capture has a signal of its own");
      }
    }
    cables.push_back(std::move(cable));
  }
  return cables;
}

}  // namespace

// Walks the sorted spans and keeps the last one that has begun: with starts at 0, 100 and 200,
// index 150 picks the second. The list must not be empty, which parseCapture ensures; an index
// below 0 gets the first span.
const SignalSpan& CaptureScenario::signalAt(int64_t index) const {
  size_t chosen = 0;
  for (size_t i = 0; i < signal.size() && signal[i].fromFrame <= index; ++i) chosen = i;
  return signal[chosen];
}

// The error path starts at "capture", without the card's position, because only the card is known
// here; checkInputSide gives the full "cards[0].capture". On failure the caller's object is
// unchanged, since the parser throws before the assignment.
bool readCapture(const CardSpec& card, CaptureScenario* capture, std::string* error) {
  try {
    *capture = parseCapture(card, "capture");
  } catch (const ScenarioError& e) {
    *error = e.text;
    return false;
  }
  return true;
}

bool readCables(const Scenario& scenario, std::vector<Cable>* cables, std::string* error) {
  try {
    *cables = readCableList(scenario);
  } catch (const ScenarioError& e) {
    *error = e.text;
    return false;
  }
  return true;
}

bool checkInputSide(const Scenario& scenario, std::string* error) {
  try {
    for (size_t i = 0; i < scenario.cards.size(); ++i) {
      // Called only for its errors. Captures are checked before cables, so with mistakes in both,
      // the one in the capture is reported.
      parseCapture(scenario.cards[i], at(at("cards", i), "capture"));
    }
    readCableList(scenario);
  } catch (const ScenarioError& e) {
    *error = e.text;
    return false;
  }
  return true;
}

// The first match is the only one, as readCableList allows one cable per input. The card must be a
// real index: a negative one would match a cable that has no input.
const Cable* cableIntoInput(const std::vector<Cable>& cables, int card) {
  for (const Cable& cable : cables) {
    if (cable.input == card) return &cable;
  }
  return nullptr;
}

const Cable* cableFromOutput(const std::vector<Cable>& cables, int card) {
  for (const Cable& cable : cables) {
    if (cable.output == card) return &cable;
  }
  return nullptr;
}

// The card's own modes come first, so its changed version of a standard mode wins over the
// standard one. The pointer leads into the card's list or the shared table, so it is valid only
// while the card's modes stay unchanged.
const ModeSpec* findMode(const CardSpec& card, uint32_t code) {
  for (const ModeSpec& m : card.modes) {
    if (m.code == code) return &m;
  }
  for (const ModeSpec& m : defaultModes()) {
    if (m.code == code) return &m;
  }
  return nullptr;
}

}  // namespace cardsim
