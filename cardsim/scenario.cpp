/*
 * Turns scenario JSON into checked card descriptions, or builds the default cards. Reading goes
 * from the root down to cards and modes, and each reader is handed the path of its value so that
 * an error can name the exact key. The first problem ends the reading as a ScenarioError, which
 * parseScenario turns into its error text. The input and output sides are checked last, because
 * they need the finished list of cards.
 */
#include "cardsim/scenario.h"

#include <initializer_list>
#include <limits>
#include <utility>

#include "decklink/decklink_api.h"
#include "cardsim/scenario_capture.h"
#include "cardsim/scenario_json.h"
#include "cardsim/scenario_playout.h"

namespace cardsim {
namespace {

using nlohmann::json;

// The order must follow the Face enum: faceName indexes this table with the enum value, and
// readFaceList casts a table index back to a Face. A new face therefore needs its name at the same
// position, and kFaceCount raised.
constexpr const char* kFaceNames[kFaceCount] = {
    "output",     "output-15.3.1", "input", "input-15.3.1", "attributes", "configuration",
    "configuration-previous", "attributes-15.3.1"};

// Calls a card can be told to fail through its "fail" list, and those of a mode.
constexpr std::string_view kCardCalls[] = {"GetDisplayName", "GetInt", "SetInt",
                                           "GetDisplayModeIterator", "DoesSupportVideoMode"};
constexpr std::string_view kModeCalls[] = {"GetName", "GetFrameRate"};

// The array type accepts only literals of four characters plus the terminator, which is why "pal "
// carries its trailing space. The rate is timeScale / frameDuration, so 30000 / 1001 gives about
// 29.97 frames a second.
ModeSpec mode(const char (&code)[5], const char* name, int64_t width, int64_t height,
              int64_t frameDuration, int64_t timeScale, BMDFieldDominance field) {
  ModeSpec m;
  m.code = fourcc(code);
  m.name = name;
  m.width = width;
  m.height = height;
  m.frameDuration = frameDuration;
  m.timeScale = timeScale;
  m.field = field;
  return m;
}

// Durations count whole frames, also for interlaced modes: 1080i50 is 1000 / 25000, that is 25
// frames a second, although its name counts fields.
std::vector<ModeSpec> buildDefaultModes() {
  const BMDFieldDominance p = bmdProgressiveFrame;
  return {
      mode("ntsc", "NTSC", 720, 486, 1001, 30000, bmdLowerFieldFirst),
      mode("pal ", "PAL", 720, 576, 1000, 25000, bmdUpperFieldFirst),
      mode("hp50", "720p50", 1280, 720, 1000, 50000, p),
      mode("hp59", "720p59.94", 1280, 720, 1001, 60000, p),
      mode("hp60", "720p60", 1280, 720, 1000, 60000, p),
      mode("Hi50", "1080i50", 1920, 1080, 1000, 25000, bmdUpperFieldFirst),
      mode("Hi59", "1080i59.94", 1920, 1080, 1001, 30000, bmdUpperFieldFirst),
      mode("23ps", "1080p23.98", 1920, 1080, 1001, 24000, p),
      mode("24ps", "1080p24", 1920, 1080, 1000, 24000, p),
      mode("Hp25", "1080p25", 1920, 1080, 1000, 25000, p),
      mode("Hp29", "1080p29.97", 1920, 1080, 1001, 30000, p),
      mode("Hp30", "1080p30", 1920, 1080, 1000, 30000, p),
      mode("Hp50", "1080p50", 1920, 1080, 1000, 50000, p),
      mode("Hp59", "1080p59.94", 1920, 1080, 1001, 60000, p),
      mode("Hp60", "1080p60", 1920, 1080, 1000, 60000, p),
      mode("4k23", "2160p23.98", 3840, 2160, 1001, 24000, p),
      mode("4k24", "2160p24", 3840, 2160, 1000, 24000, p),
      mode("4k25", "2160p25", 3840, 2160, 1000, 25000, p),
      mode("4k29", "2160p29.97", 3840, 2160, 1001, 30000, p),
      mode("4k30", "2160p30", 3840, 2160, 1000, 30000, p),
      mode("4k50", "2160p50", 3840, 2160, 1000, 50000, p),
      mode("4k59", "2160p59.94", 3840, 2160, 1001, 60000, p),
      mode("4k60", "2160p60", 3840, 2160, 1000, 60000, p),
  };
}

// Input adds 1 and output adds 2, whichever revisions are offered: a card with both gets 3, a
// playout-only card 2, a capture-only card 1 and a card with neither 0.
int64_t defaultVios(const CardSpec& card) {
  return (card.input != Revisions::None ? 1 : 0) + (card.output != Revisions::None ? 2 : 0);
}

// --- Checked reading of the JSON tree ---------------------------------------------------

void checkObject(const json& value, const std::string& path) {
  // The root has an empty path, so the error calls it "scenario" instead of leaving the key blank.
  if (!value.is_object()) bad(path.empty() ? "scenario" : path, "expected an object");
}

bool readBool(const json& object, const std::string& path, std::string_view key, bool fallback) {
  auto it = object.find(key);
  if (it == object.end()) return fallback;
  if (!it->is_boolean()) bad(at(path, key), "expected true or false");
  return it->get<bool>();
}

int64_t readInt(const json& object, const std::string& path, std::string_view key,
                int64_t fallback) {
  auto it = object.find(key);
  if (it == object.end()) return fallback;
  // The JSON library's is_number_integer is also true for unsigned values, so the two kinds are
  // separated here. An unsigned value above 2^63 - 1 would not fit and falls through to the error,
  // as does a number written with a fraction, such as 1.0.
  if (it->is_number_integer() && !it->is_number_unsigned()) return it->get<int64_t>();
  if (it->is_number_unsigned() &&
      it->get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return static_cast<int64_t>(it->get<uint64_t>());
  }
  bad(at(path, key), "expected a signed 64-bit integer");
}

// Absent: both stay as they are. null: no text at all. A string: that text.
void readOptionalText(const json& object, const std::string& path, std::string_view key,
                      bool* hasText, std::string* text) {
  auto it = object.find(key);
  if (it == object.end()) return;
  if (it->is_null()) {
    *hasText = false;
    text->clear();
    return;
  }
  // An empty string still counts as a text; only null means that there is none.
  if (!it->is_string()) bad(at(path, key), "expected a string or null");
  *hasText = true;
  *text = it->get<std::string>();
}

// Accepts a code as text or as a number, with the first character in the top byte: "Hp50" becomes
// 0x48703530.
uint32_t readCode(const json& value, const std::string& path) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    // The size counts bytes, not characters, so a character that takes two bytes in UTF-8 uses up
    // two of the four.
    if (text.size() != 4) bad(path, "expected exactly four bytes");
    // Going through uint8_t keeps a byte above 127 from being sign-extended, which would set all
    // the bits above it.
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[3]));
  }
  if (value.is_number_unsigned() && value.get<uint64_t>() <= 0xFFFFFFFFu) {
    return static_cast<uint32_t>(value.get<uint64_t>());
  }
  if (value.is_number_integer() && !value.is_number_unsigned() && value.get<int64_t>() >= 0) {
    return static_cast<uint32_t>(value.get<int64_t>());
  }
  bad(path, "expected a four-byte string or an unsigned 32-bit integer");
}

// The older revision has a different name from key to key ("15.3.1" or "previous"), so the caller
// passes it, and it appears in the error as well. An absent key means the current revision, not
// none.
Revisions readRevisions(const json& object, const std::string& path, std::string_view key,
                        const char* olderName) {
  auto it = object.find(key);
  if (it == object.end()) return Revisions::Current;
  const std::string expected =
      std::string("expected one of \"current\", \"") + olderName + "\", \"both\", \"none\"";
  if (!it->is_string()) bad(at(path, key), expected);
  const std::string& text = it->get_ref<const std::string&>();
  if (text == "current") return Revisions::Current;
  if (text == olderName) return Revisions::Older;
  if (text == "both") return Revisions::Both;
  if (text == "none") return Revisions::None;
  bad(at(path, key), expected);
}

// Reads a "fail" list against the calls allowed at that level, so a misspelt name is an error and
// not a failure that silently never happens. Repeated names collapse in the set, and an absent
// list fails nothing.
template <size_t N>
std::set<std::string, std::less<>> readCallList(const json& object, const std::string& path,
                                                const std::string_view (&known)[N]) {
  std::set<std::string, std::less<>> calls;
  auto it = object.find("fail");
  if (it == object.end()) return calls;
  const std::string listPath = at(path, "fail");
  if (!it->is_array()) bad(listPath, "expected an array of call names");
  for (size_t i = 0; i < it->size(); ++i) {
    const json& item = (*it)[i];
    bool found = false;
    if (item.is_string()) {
      for (std::string_view call : known) found = found || item.get_ref<const std::string&>() == call;
    }
    // An item that is not a string never matches, so it gets the same message as an unknown name.
    if (!found) {
      std::string names;
      // Builds the quoted list for the message; the separator goes in front of every name but the
      // first, giving "GetName", "GetFrameRate".
      for (std::string_view call : known) names += (names.empty() ? "\"" : ", \"") + std::string(call) + "\"";
      bad(at(listPath, i), "expected one of " + names);
    }
    calls.insert(item.get<std::string>());
  }
  return calls;
}

std::set<Face> readFaceList(const json& object, const std::string& path, std::string_view key) {
  std::set<Face> faces;
  auto it = object.find(key);
  if (it == object.end()) return faces;
  const std::string listPath = at(path, key);
  if (!it->is_array()) bad(listPath, "expected an array of interface names");
  for (size_t i = 0; i < it->size(); ++i) {
    const json& item = (*it)[i];
    bool found = false;
    // The table index doubles as the Face value, so the position of the matching name is all that
    // is needed.
    for (int f = 0; f < kFaceCount && !found; ++f) {
      if (item.is_string() && item.get_ref<const std::string&>() == kFaceNames[f]) {
        faces.insert(static_cast<Face>(f));
        found = true;
      }
    }
    if (!found) bad(at(listPath, i), "expected an interface name");
  }
  return faces;
}

// A standard code starts from the standard mode and the other keys override single values: "Hp50"
// with only a width of 1280 keeps the height of 1080 and the 1000 / 50000 timing. A code of its
// own must bring its size and timing.
ModeSpec readMode(const json& value, const std::string& path) {
  checkObject(value, path);
  checkKeys(value, path, {"code", "name", "width", "height", "frameDuration", "timeScale",
                          "field", "bgra", "fail"});
  auto code = value.find("code");
  if (code == value.end()) bad(at(path, "code"), "missing");

  ModeSpec m;
  m.code = readCode(*code, at(path, "code"));
  bool known = false;
  for (const ModeSpec& standard : defaultModes()) {
    if (standard.code == m.code) {
      // The copy replaces the whole ModeSpec, so it has to come before any key is applied, or the
      // overrides would be lost.
      m = standard;
      known = true;
      break;
    }
  }
  if (!known) {
    // Without a standard mode behind it there is nothing to fall back on; the zeros in ModeSpec
    // would otherwise stand in for the missing values.
    for (std::string_view key : {"width", "height", "frameDuration", "timeScale"}) {
      if (!value.contains(key)) bad(at(path, key), "missing (needed for a mode of a code of its own)");
    }
    const uint32_t c = m.code;
    // The four bytes of the code serve as the name until a "name" key replaces it; null there
    // removes the text altogether.
    m.name = std::string{static_cast<char>(c >> 24), static_cast<char>(c >> 16),
                         static_cast<char>(c >> 8), static_cast<char>(c)};
    m.field = bmdProgressiveFrame;
  }
  readOptionalText(value, path, "name", &m.hasName, &m.name);
  m.width = readInt(value, path, "width", m.width);
  m.height = readInt(value, path, "height", m.height);
  m.frameDuration = readInt(value, path, "frameDuration", m.frameDuration);
  m.timeScale = readInt(value, path, "timeScale", m.timeScale);
  // A card's clock runs at timeScale / frameDuration; no card has a rate that is not positive.
  if (m.frameDuration <= 0) bad(at(path, "frameDuration"), "must be positive");
  // Both parts of the rate are divisors in the slot arithmetic of output_clock.h, so zero must
  // never get past this point.
  if (m.timeScale <= 0) bad(at(path, "timeScale"), "must be positive");
  if (auto field = value.find("field"); field != value.end()) {
    // The field takes the same two forms as the mode's code, four bytes or a number.
    m.field = readCode(*field, at(path, "field"));
  }
  m.bgra = readBool(value, path, "bgra", true);
  const auto calls = readCallList(value, path, kModeCalls);
  m.failGetName = calls.count("GetName") != 0;
  m.failGetFrameRate = calls.count("GetFrameRate") != 0;
  return m;
}

// The index counts from 0 and the default name from 1, so cards[0] without a name becomes
// "DeckLink Simulated (1)".
CardSpec readCard(const json& value, const std::string& path, size_t index) {
  checkObject(value, path);
  checkKeys(value, path, {"name", "output", "input", "attributes", "vios", "configuration",
                          "emptyQueries", "fail", "modes", "playout", "capture", "clock"});
  CardSpec card;
  card.name = "DeckLink Simulated (" + std::to_string(index + 1) + ")";
  readOptionalText(value, path, "name", &card.hasName, &card.name);
  card.output = readRevisions(value, path, "output", "15.3.1");
  card.input = readRevisions(value, path, "input", "15.3.1");
  card.configuration = readRevisions(value, path, "configuration", "previous");
  // true and false stand for the current revision and none, as before revisions existed.
  if (auto it = value.find("attributes"); it != value.end() && it->is_boolean()) {
    card.attributes = it->get<bool>() ? Revisions::Current : Revisions::None;
  } else {
    // An absent key also comes this way and gives the current revision.
    card.attributes = readRevisions(value, path, "attributes", "15.3.1");
  }
  // The default is worked out from the input and output revisions, so both must have been read
  // before this line.
  card.vios = readInt(value, path, "vios", defaultVios(card));
  card.emptyQueries = readFaceList(value, path, "emptyQueries");
  card.failingCalls = readCallList(value, path, kCardCalls);

  // An empty array is accepted and gives a card without modes; only an absent key brings in the
  // standard ones.
  if (auto modes = value.find("modes"); modes != value.end()) {
    const std::string modesPath = at(path, "modes");
    if (!modes->is_array()) bad(modesPath, "expected an array of mode objects");
    for (size_t i = 0; i < modes->size(); ++i) card.modes.push_back(readMode((*modes)[i], at(modesPath, i)));
  } else {
    card.modes = defaultModes();
  }

  if (auto it = value.find("clock"); it != value.end()) card.clock = readClock(*it, at(path, "clock"));

  // Only the outer shape is checked here, and the contents stay raw JSON. An explicit null is
  // refused, since a null member is how the later readers recognise an absent key.
  for (const char* key : {"playout", "capture"}) {
    auto it = value.find(key);
    if (it == value.end()) continue;
    if (!it->is_object()) bad(at(path, key), "expected an object");
    (key[0] == 'p' ? card.playout : card.capture) = *it;
  }
  return card;
}

Scenario readScenario(const json& root) {
  checkObject(root, "");
  checkKeys(root, "", {"cards", "iteratorFails", "cables"});
  Scenario scenario;
  // The key must be present, but its array may be empty, which describes a machine without cards.
  auto cards = root.find("cards");
  if (cards == root.end()) bad("cards", "missing");
  if (!cards->is_array()) bad("cards", "expected an array of card objects");
  for (size_t i = 0; i < cards->size(); ++i) scenario.cards.push_back(readCard((*cards)[i], at("cards", i), i));
  scenario.iteratorFails = readBool(root, "", "iteratorFails", false);
  // Kept raw without a type check here, because a cable names cards by index and can only be
  // judged once every card has been read.
  if (auto cables = root.find("cables"); cables != root.end()) scenario.cables = *cables;
  return scenario;
}

}  // namespace

const char* faceName(Face face) { return kFaceNames[static_cast<int>(face)]; }

// emptyQueries is looked at first and wins over the revisions, so a face listed there answers
// Empty even if the card does not offer it.
CardSpec::Answer CardSpec::answerFor(Face face) const {
  if (emptyQueries.count(face)) return Answer::Empty;
  // Both satisfies either question, while None satisfies neither. With output set to Older,
  // Face::OutputOlder gives Yes and Face::Output gives No.
  auto offered = [](Revisions r, bool older) {
    return r == Revisions::Both || r == (older ? Revisions::Older : Revisions::Current);
  };
  bool yes = false;
  // A face added to the enum without a case here would answer No.
  switch (face) {
    case Face::Output: yes = offered(output, false); break;
    case Face::OutputOlder: yes = offered(output, true); break;
    case Face::Input: yes = offered(input, false); break;
    case Face::InputOlder: yes = offered(input, true); break;
    case Face::Attributes: yes = offered(attributes, false); break;
    case Face::AttributesOlder: yes = offered(attributes, true); break;
    case Face::Configuration: yes = offered(configuration, false); break;
    case Face::ConfigurationPrevious: yes = offered(configuration, true); break;
  }
  return yes ? Answer::Yes : Answer::No;
}

// The scenario is already assigned when the input and output sides are checked, so after a false
// return its content must not be used.
bool parseScenario(std::string_view text, Scenario* scenario, std::string* error) {
  json root;
  // The parser throws its own exception type on malformed text, so it is caught apart from the
  // ScenarioError raised for JSON that is well formed but not a valid scenario.
  try {
    root = json::parse(text);
  } catch (const json::exception& e) {
    *error = std::string("not valid JSON: ") + e.what();
    return false;
  }
  try {
    *scenario = readScenario(root);
  } catch (const ScenarioError& e) {
    *error = e.text;
    return false;
  }
  // The input side's keys (each card's "capture" and the "cables") are checked by their owner.
  return checkInputSide(*scenario, error) && checkOutputSide(*scenario, error);
}

const std::vector<ModeSpec>& defaultModes() {
  // Built on the first call, which C++ makes safe between threads, and never changed afterwards.
  // findMode hands out pointers into this vector, so it has to stay put.
  static const std::vector<ModeSpec> modes = buildDefaultModes();
  return modes;
}

// Gives one card for both directions, one for playout and one for capture, so listing code meets
// each combination without a scenario file.
Scenario defaultScenario() {
  Scenario scenario;

  CardSpec duplex;
  duplex.name = "DeckLink Simulated Duplex (1)";
  duplex.modes = defaultModes();

  CardSpec playout;
  playout.name = "DeckLink Simulated Playout (1)";
  playout.input = Revisions::None;
  playout.modes = defaultModes();
  // A card of the HD generation: it knows the UHD modes but cannot play them as BGRA.
  for (ModeSpec& m : playout.modes) m.bgra = m.height < 2160;

  CardSpec capture;
  capture.name = "DeckLink Simulated Capture (1)";
  capture.output = Revisions::None;
  capture.modes = defaultModes();

  for (CardSpec* card : {&duplex, &playout, &capture}) {
    // Must follow the changes to the revisions above: the three cards get 3, 2 and 1. Each local
    // card is moved from right after and not used again.
    card->vios = defaultVios(*card);
    scenario.cards.push_back(std::move(*card));
  }
  return scenario;
}

}  // namespace cardsim
