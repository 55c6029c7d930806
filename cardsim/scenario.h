// The scenario: which simulated cards exist, which interfaces each offers and how its
// listing calls behave. Parsed from the JSON format described in cardsim/README.md, or
// built from the default cards when no scenario is given.
//
// Promises: `parseScenario` either fills a complete, checked scenario or leaves an error
// text naming the offending key ("cards[1].modes[0].code: ..."); unknown keys are errors,
// the reserved ones ("cables", and each card's "playout" and "capture") are kept as raw
// JSON for the playout and capture sides to read, and each card's "clock" is read into a
// checked ClockSpec (scenario_clock.h).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cardsim/scenario_clock.h"

namespace cardsim {

// The interfaces a card answers QueryInterface for, besides IUnknown.
enum class Face {
  Output,
  OutputOlder,  // IDeckLinkOutput_v15_3_1
  Input,
  InputOlder,  // IDeckLinkInput_v15_3_1
  Attributes,
  Configuration,
  ConfigurationPrevious,
  AttributesOlder,  // IDeckLinkProfileAttributes_v15_3_1
};
constexpr int kFaceCount = 8;

// The name a face has in the scenario's "emptyQueries" and in the record.
const char* faceName(Face face);

// Which revisions of a two-revision interface a card offers.
enum class Revisions { None, Current, Older, Both };

struct ModeSpec {
  uint32_t code = 0;
  bool hasName = true;  // false: GetName succeeds without a string
  std::string name;
  int64_t width = 0;
  int64_t height = 0;
  int64_t frameDuration = 0;
  int64_t timeScale = 0;
  uint32_t field = 0;
  bool bgra = true;  // plays as 8-bit BGRA without conversion
  bool failGetName = false;
  bool failGetFrameRate = false;
};

struct CardSpec {
  bool hasName = true;  // false: GetDisplayName succeeds without a string
  std::string name;
  Revisions output = Revisions::Current;
  Revisions input = Revisions::Current;
  Revisions configuration = Revisions::Current;
  Revisions attributes = Revisions::Current;
  int64_t vios = 0;
  std::set<Face> emptyQueries;
  std::set<std::string, std::less<>> failingCalls;
  std::vector<ModeSpec> modes;
  nlohmann::json playout;  // reserved for the playout side; null when absent
  nlohmann::json capture;  // reserved for the capture side; null when absent
  ClockSpec clock;         // what the card keeps time by; the host's clock when absent

  enum class Answer { No, Yes, Empty };
  Answer answerFor(Face face) const;
  bool fails(std::string_view call) const { return failingCalls.count(call) != 0; }
};

struct Scenario {
  std::vector<CardSpec> cards;
  bool iteratorFails = false;
  nlohmann::json cables;  // reserved for the loopback cables; null when absent
};

// Parses scenario text. False, with `error` set, when it is not a valid scenario.
bool parseScenario(std::string_view text, Scenario* scenario, std::string* error);

// The cards a machine has without a scenario.
Scenario defaultScenario();

// The standard display modes (SD, HD and UHD), all playable as BGRA.
const std::vector<ModeSpec>& defaultModes();

}  // namespace cardsim
