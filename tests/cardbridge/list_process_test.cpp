// --list as the host sees it: the exact document for the simulated cards, the answer
// without a card API, and what the other modes report without cards.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "tests/cardbridge/bridge_process.h"

namespace {

using bridge::withCards;
using bridge::withDefaultCards;
using bridge::withoutCardApi;
using bridge::runBridge;

// Compared with standard output byte for byte, so the closing newline belongs to the expectation.
// The run that prints it still exits with 0: the failure is told by ok being false, not by the
// exit code.
const std::string kNotInstalled =
    "{\"ok\":false,\"error\":\"Blackmagic Desktop Video is not installed.\"}\n";

const std::string kLoadRefused =
    "{\"ok\":false,\"error\":\"Blackmagic Desktop Video is installed, but the system would "
    "not load it.\"}\n";

// One expected entry of a device's mode list. The rate is a fraction, so 30000 over 1001 stands
// for 29.97 frames a second, and an interlaced mode counts frames, not fields: 1080i50 carries
// 25000 over 1000. The texts are pasted into the JSON unescaped, so a test must write id and name
// already escaped.
struct M {
  std::string id, name;
  long width, height, fpsNum, fpsDen;
  bool interlaced;
};

// Joined by hand instead of through the JSON library so that key order and the lack of spaces are
// part of what is tested.
std::string modeJson(const M& m) {
  return "{\"id\":\"" + m.id + "\",\"name\":\"" + m.name + "\",\"width\":" +
         std::to_string(m.width) + ",\"height\":" + std::to_string(m.height) +
         ",\"fpsNum\":" + std::to_string(m.fpsNum) + ",\"fpsDen\":" + std::to_string(m.fpsDen) +
         ",\"interlaced\":" + (m.interlaced ? "true" : "false") + "}";
}

// index is the place in the devices list, not the card's place in the scenario: with three cards
// of which the middle one is unusable, the third is expected at index 1. As with modes, name must
// come already escaped.
std::string devJson(int index, const std::string& name, bool output, bool input,
                    const std::vector<M>& modes) {
  std::string out = "{\"index\":" + std::to_string(index) + ",\"name\":\"" + name +
                    "\",\"output\":" + (output ? "true" : "false") +
                    ",\"input\":" + (input ? "true" : "false") + ",\"modes\":[";
  for (size_t i = 0; i < modes.size(); ++i) out += (i ? "," : "") + modeJson(modes[i]);
  return out + "]}";
}

// devs holds finished objects from devJson, while seen holds bare texts that get their quotes
// here. The two lists may differ in length, since a card with neither output nor input is left out
// of devices but still has its line in seen.
std::string doc(const std::vector<std::string>& devs, const std::vector<std::string>& seen) {
  std::string out = "{\"ok\":true,\"devices\":[";
  for (size_t i = 0; i < devs.size(); ++i) out += (i ? "," : "") + devs[i];
  out += "],\"seen\":[";
  // The separator is made a std::string first because two plain character pointers cannot be
  // added; the loop above gets by without it, since devs[i] already is a string.
  for (size_t i = 0; i < seen.size(); ++i) out += std::string(i ? "," : "") + "\"" + seen[i] + "\"";
  return out + "]}\n";
}

TEST(ListProcessTest, NoCardApi) {
  const auto result = runBridge(withoutCardApi({"--list"}));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, kNotInstalled);
  EXPECT_EQ(result.err, "");

  // A driver that is there but hands out no iterator is the same to the host.
  const auto broken = runBridge(withCards({"--list"}, R"({"cards": [{}], "iteratorFails": true})"));
  // The scenario does hold a card, so this answer comes from the failing iterator and not from an
  // empty list, which would give ok true.
  EXPECT_EQ(broken.exitCode, 0);
  EXPECT_EQ(broken.out, kNotInstalled);
}

// A driver library the loader finds but cannot bind is refused, with its own line; one that
// loads without the iterator entry is not installed.
TEST(ListProcessTest, RefusedOrMissingDriverLibrary) {
  struct Case {
    const char* dir;
    // A reference is enough here, as both cases point at the constants above, which outlive the
    // loop.
    const std::string& out;
  };
  for (const Case& c : {Case{REFUSED_DRIVER_DIR, kLoadRefused},
                        Case{NO_ENTRY_DRIVER_DIR, kNotInstalled}}) {
    SCOPED_TRACE(c.dir);
    testsupport::ChildOptions options;
    options.args = {"--list"};
    // The child would otherwise inherit these from the environment the tests run in, and a
    // leftover scenario could then influence a run meant to depend on the driver directory alone.
    options.unsetEnv = {"CARDSIM_SCENARIO", "CARDSIM_RECORD"};
    // The dynamic loader reads this variable when a process starts, so it has to be in the child's
    // environment beforehand; setting it from inside the bridge would come too late.
    options.env["LD_LIBRARY_PATH"] = c.dir;
    const auto result = testsupport::runChild(CARDBRIDGE_BIN, options);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
  }
}

// An API without cards is a success with two empty lists, which is how the host tells it apart
// from a missing driver.
TEST(ListProcessTest, CardApiWithoutCards) {
  const auto result = runBridge(withCards({"--list"}, R"({"cards": []})"));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "{\"ok\":true,\"devices\":[],\"seen\":[]}\n");
  EXPECT_EQ(result.err, "");
}

// Unlike --list, these modes end with exit code 3, and they answer the same whether the card API
// is missing or merely has no cards. Both rounds of the loop therefore share one set of
// expectations.
TEST(ListProcessTest, OtherModesWithoutCardsOrCardApi) {
  // --capture reports its state as a packet on standard output where --run writes a plain JSON
  // line, so the expected bytes need the packet framing around the text.
  const std::string capture =
      testsupport::statusPacketBytes("{\"state\":\"error\",\"error\":\"That device is not connected or "
                           "cannot capture.\"}");
  for (bool noApi : {true, false}) {
    auto run = [noApi](std::vector<std::string> args) {
      return runBridge(noApi ? withoutCardApi(args) : withCards(args, R"({"cards": []})"));
    };
    auto result = run({"--run", "--mode", "Hp30"});
    EXPECT_EQ(result.exitCode, 3) << noApi;
    EXPECT_EQ(result.out, "{\"state\":\"error\",\"error\":\"That device is not connected.\"}\n");
    result = run({"--capture"});
    EXPECT_EQ(result.exitCode, 3) << noApi;
    EXPECT_EQ(result.out, capture) << noApi;
    EXPECT_EQ(result.err, "");
  }
}

// The default simulated machine, as cardsim/README.md describes it.
TEST(ListProcessTest, DefaultCards) {
  // The order counts, because the whole document is compared as one string. Ids are four
  // characters long, which is why "pal " keeps its trailing space.
  const std::vector<M> hd = {
      {"ntsc", "NTSC", 720, 486, 30000, 1001, true},
      {"pal ", "PAL", 720, 576, 25000, 1000, true},
      {"hp50", "720p50", 1280, 720, 50000, 1000, false},
      {"hp59", "720p59.94", 1280, 720, 60000, 1001, false},
      {"hp60", "720p60", 1280, 720, 60000, 1000, false},
      {"Hi50", "1080i50", 1920, 1080, 25000, 1000, true},
      {"Hi59", "1080i59.94", 1920, 1080, 30000, 1001, true},
      {"23ps", "1080p23.98", 1920, 1080, 24000, 1001, false},
      {"24ps", "1080p24", 1920, 1080, 24000, 1000, false},
      {"Hp25", "1080p25", 1920, 1080, 25000, 1000, false},
      {"Hp29", "1080p29.97", 1920, 1080, 30000, 1001, false},
      {"Hp30", "1080p30", 1920, 1080, 30000, 1000, false},
      {"Hp50", "1080p50", 1920, 1080, 50000, 1000, false},
      {"Hp59", "1080p59.94", 1920, 1080, 60000, 1001, false},
      {"Hp60", "1080p60", 1920, 1080, 60000, 1000, false},
  };
  // The duplex card offers everything the playout card does, followed by the 2160p modes, so its
  // list starts as a copy of the shorter one.
  std::vector<M> all = hd;
  for (const M& m : std::vector<M>{{"4k23", "2160p23.98", 3840, 2160, 24000, 1001, false},
                                   {"4k24", "2160p24", 3840, 2160, 24000, 1000, false},
                                   {"4k25", "2160p25", 3840, 2160, 25000, 1000, false},
                                   {"4k29", "2160p29.97", 3840, 2160, 30000, 1001, false},
                                   {"4k30", "2160p30", 3840, 2160, 30000, 1000, false},
                                   {"4k50", "2160p50", 3840, 2160, 50000, 1000, false},
                                   {"4k59", "2160p59.94", 3840, 2160, 60000, 1001, false},
                                   {"4k60", "2160p60", 3840, 2160, 60000, 1000, false}}) {
    all.push_back(m);
  }
  const auto result = runBridge(withDefaultCards({"--list"}));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  // The capture card has an empty mode list because it has no output. In the seen lines of these
  // three cards io is 3 for both directions, 2 for output only and 1 for input only.
  EXPECT_EQ(result.out,
            doc({devJson(0, "DeckLink Simulated Duplex (1)", true, true, all),
                 devJson(1, "DeckLink Simulated Playout (1)", true, false, hd),
                 devJson(2, "DeckLink Simulated Capture (1)", false, true, {})},
                {"DeckLink Simulated Duplex (1) [io=3, output ok]",
                 "DeckLink Simulated Playout (1) [io=2, output ok]",
                 "DeckLink Simulated Capture (1) [io=1, no output interface]"}));
}

// Shows that the output and input flags do not follow the io number: a card whose attributes are
// missing or unreadable reports io=-1, and one with vios -5 reports io=-5, yet both are listed as
// able to do both.
TEST(ListProcessTest, KindsOfCards) {
  // Owns its strings, unlike the Case of the driver library test: doc() returns a temporary, and a
  // reference to it would dangle once the vector is built.
  struct Case {
    const char* what;
    std::string scenario;
    std::string out;
  };
  // What a scenario's bare {"code": "Hp30"} is expected to list as; name, size and rate need not
  // be spelled out there.
  const M hp30{"Hp30", "1080p30", 1920, 1080, 30000, 1000, false};
  // A failure inside a card costs it only what depended on the failing call. When the mode
  // iterator fails the device stays with no modes, and when the support question fails the mode is
  // dropped but the device stays. "(no attributes)" appears only if no attributes object was
  // obtained; a failing GetInt on an existing one gives just io=-1.
  const std::vector<Case> cases = {
      {"three cards, the middle one unusable",
       R"({"cards": [
          {"name": "A", "modes": [{"code": "Hp30"}]},
          {"name": "B", "output": "none", "input": "none", "vios": 0},
          {"name": "C", "output": "15.3.1", "input": "none", "modes": [{"code": "Hp30"}]}]})",
       doc({devJson(0, "A", true, true, {hp30}), devJson(1, "C", true, false, {hp30})},
           {"A [io=3, output ok]", "B [io=0, no output interface]",
            "C [io=2, output ok (older driver)]"})},
      {"capture only",
       R"({"cards": [{"name": "Cap", "output": "none", "input": "15.3.1"}]})",
       doc({devJson(0, "Cap", false, true, {})}, {"Cap [io=1, no output interface]"})},
      {"older driver: only the 15.3.1 revisions of everything, both of input",
       R"({"cards": [{"name": "Old", "output": "15.3.1", "input": "both", "vios": 3,
                      "attributes": "15.3.1", "configuration": "previous",
                      "modes": [{"code": "Hp30"}]}]})",
       doc({devJson(0, "Old", true, true, {hp30})}, {"Old [io=3, output ok (older driver)]"})},
      {"current attributes answer empty: the older ones are read",
       R"({"cards": [{"name": "A", "attributes": "both", "emptyQueries": ["attributes"],
                      "vios": 2, "input": "none", "modes": []}]})",
       doc({devJson(0, "A", true, false, {})}, {"A [io=2, output ok]"})},
      {"both output revisions: the current one is used",
       R"({"cards": [{"name": "Both", "output": "both", "input": "none", "modes": []}]})",
       doc({devJson(0, "Both", true, false, {})}, {"Both [io=2, output ok]"})},
      {"current output answers empty: the older one is used",
       R"({"cards": [{"name": "E", "output": "both", "input": "none", "modes": [],
                      "emptyQueries": ["output", "input"]}]})",
       doc({devJson(0, "E", true, false, {})}, {"E [io=2, output ok (older driver)]"})},
      {"attributes missing, empty or failing",
       R"({"cards": [
          {"name": "NoAttr", "attributes": false, "modes": []},
          {"name": "Empty", "emptyQueries": ["attributes"], "modes": []},
          {"name": "Fail", "fail": ["GetInt"], "modes": []},
          {"name": "Neg", "vios": -5, "modes": []}]})",
       doc({devJson(0, "NoAttr", true, true, {}), devJson(1, "Empty", true, true, {}),
            devJson(2, "Fail", true, true, {}), devJson(3, "Neg", true, true, {})},
           {"NoAttr (no attributes) [io=-1, output ok]", "Empty (no attributes) [io=-1, output ok]",
            "Fail [io=-1, output ok]", "Neg [io=-5, output ok]"})},
      {"display-mode iterator fails",
       R"({"cards": [{"name": "X", "fail": ["GetDisplayModeIterator"]}]})",
       doc({devJson(0, "X", true, true, {})}, {"X [io=3, output ok]"})},
      {"support question fails",
       R"({"cards": [{"name": "X", "fail": ["DoesSupportVideoMode"], "modes": [{"code": "Hp30"}]}]})",
       doc({devJson(0, "X", true, true, {})}, {"X [io=3, output ok]"})},
  };
  for (const Case& c : cases) {
    const auto result = runBridge(withCards({"--list"}, c.scenario));
    EXPECT_EQ(result.exitCode, 0) << c.what;
    EXPECT_EQ(result.out, c.out) << c.what;
    EXPECT_EQ(result.err, "") << c.what;
  }
}

TEST(ListProcessTest, AwkwardNames) {
  // Long enough to show that the name comes through whole in both lists, without being cut.
  const std::string longName(600, 'L');
  const std::string scenario = R"({"cards": [
      {"name": "Edit \"A\" \\ B", "modes": []},
      {"name": "tab\there\nnewline\r", "modes": []},
      {"name": "Caf\u00e9 \u2026 \u00fc", "modes": []},
      {"name": ")" + longName + R"(", "modes": []},
      {"name": null, "modes": []},
      {"name": "Failing", "fail": ["GetDisplayName"], "modes": []},
      {"name": "", "modes": []}]})";
  const auto result = runBridge(withCards({"--list"}, scenario));
  EXPECT_EQ(result.exitCode, 0);
  // Quotes and backslashes come out escaped, while tab, newline and carriage return each become
  // one space; the trailing one explains the double space before [io=3. A null name and a failing
  // call fall back to "Blackmagic device" in devices and "?" in seen, but an empty name is a valid
  // answer and stays empty.
  EXPECT_EQ(result.out,
            doc({devJson(0, "Edit \\\"A\\\" \\\\ B", true, true, {}),
                 devJson(1, "tab here newline ", true, true, {}),
                 devJson(2, "Caf\xc3\xa9 \xe2\x80\xa6 \xc3\xbc", true, true, {}),
                 devJson(3, longName, true, true, {}),
                 devJson(4, "Blackmagic device", true, true, {}),
                 devJson(5, "Blackmagic device", true, true, {}), devJson(6, "", true, true, {})},
                {"Edit \\\"A\\\" \\\\ B [io=3, output ok]", "tab here newline  [io=3, output ok]",
                 "Caf\xc3\xa9 \xe2\x80\xa6 \xc3\xbc [io=3, output ok]", longName + " [io=3, output ok]",
                 "? [io=3, output ok]", "? [io=3, output ok]", " [io=3, output ok]"}));
}

// fpsNum is the time scale and fpsDen the frame duration, so odd1 with 1001 and 48000 lists as
// 48000 over 1001. Of the field values set here, "uppr" counts as interlaced, "prog" and "psf " do
// not.
TEST(ListProcessTest, ModeKinds) {
  const std::string scenario = R"({"cards": [{"name": "M", "input": "none", "modes": [
      {"code": "pal "},
      {"code": "ntsc"},
      {"code": "Hi50"},
      {"code": "Hp30", "field": "prog"},
      {"code": "Hs25", "name": "1080PsF25", "width": 1920, "height": 1080,
       "frameDuration": 1000, "timeScale": 25000, "field": "psf "},
      {"code": "odd1", "width": 2048, "height": 1080, "frameDuration": 1001,
       "timeScale": 48000, "field": "uppr"},
      {"code": "Hp29", "name": "quote \" and tab\t"},
      {"code": "Hp59", "fail": ["GetName"]},
      {"code": "Hp60", "name": null},
      {"code": "4k60", "bgra": false},
      {"code": "hp60", "bgra": false},
      {"code": 842297459, "name": "by number"}]}]})";
  const auto result = runBridge(withCards({"--list"}, scenario));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  // Twelve modes go in and ten come out: the two with bgra false are dropped. Where GetName fails
  // or gives null, the code serves as the name. The numeric code 842297459 is 0x32347073, whose
  // bytes from the highest down are the letters of "24ps".
  EXPECT_EQ(result.out,
            doc({devJson(0, "M", true, false,
                         {{"pal ", "PAL", 720, 576, 25000, 1000, true},
                          {"ntsc", "NTSC", 720, 486, 30000, 1001, true},
                          {"Hi50", "1080i50", 1920, 1080, 25000, 1000, true},
                          {"Hp30", "1080p30", 1920, 1080, 30000, 1000, false},
                          {"Hs25", "1080PsF25", 1920, 1080, 25000, 1000, false},
                          {"odd1", "odd1", 2048, 1080, 48000, 1001, true},
                          {"Hp29", "quote \\\" and tab ", 1920, 1080, 30000, 1001, false},
                          {"Hp59", "Hp59", 1920, 1080, 60000, 1001, false},
                          {"Hp60", "Hp60", 1920, 1080, 60000, 1000, false},
                          {"24ps", "by number", 1920, 1080, 24000, 1000, false}})},
                {"M [io=2, output ok]"}));
}

// A mode code of bytes 0x80 and up is no UTF-8: each such byte is written as \u00XX, so the
// line is valid UTF-8 and JSON that a strict parser takes whole; UTF-8 texts stay as they are.
TEST(ListProcessTest, CodesOutsideUtf8AreEscaped) {
  // The number is 0xFFFEC0C1, so the four bytes of the code are FF, FE, C0 and C1, none of which
  // can occur in valid UTF-8.
  const std::string scenario = R"({"cards": [{"name": "M\u00e9", "input": "none", "modes": [
      {"code": 4294885569, "name": "raw", "width": 1920, "height": 1080,
       "frameDuration": 1000, "timeScale": 30000},
      {"code": "Hp30", "name": "caf\u00e9"}]}]})";
  const auto result = runBridge(withCards({"--list"}, scenario));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out,
            doc({devJson(0, "M\xc3\xa9", true, false,
                         {{"\\u00FF\\u00FE\\u00C0\\u00C1", "raw", 1920, 1080, 30000, 1000, false},
                          {"Hp30", "caf\xc3\xa9", 1920, 1080, 30000, 1000, false}})},
                {"M\xc3\xa9 [io=2, output ok]"}));
  const nlohmann::json parsed = nlohmann::json::parse(result.out);  // throws on invalid UTF-8
  EXPECT_EQ(parsed["devices"][0]["modes"][0]["id"], "\xc3\xbf\xc3\xbe\xc3\x80\xc3\x81");
}

// What the bridge asked of the cards while listing: the plain BGRA question for every
// mode, and every object it took back released.
TEST(ListProcessTest, RecordOfTheListing) {
  // Declared first so that the directory outlives both the bridge's run and the reading of the
  // record.
  testsupport::TempDir dir;
  const std::string record = dir.file("record.jsonl");
  const std::string scenario = R"({"cards": [
      {"name": "A", "output": "15.3.1", "attributes": "both",
       "modes": [{"code": "Hp30"}, {"code": "4k30", "bgra": false}]},
      {"name": "B", "output": "none", "input": "none"}]})";
  const auto result =
      runBridge(withCards({"--list"}, scenario).recording(record));
  ASSERT_EQ(result.exitCode, 0);

  const std::vector<nlohmann::json> events = testsupport::readRecordExpectingJson(record);
  ASSERT_FALSE(events.empty());

  std::vector<std::string> supports;
  // Counts per card and interface name. Looking up a pair that never occurred gives 0, which lets
  // the checks below expect 0 without searching first.
  std::map<std::pair<int, std::string>, int> taken, released;
  for (const auto& e : events) {
    // Every line of the record must carry both keys, as operator[] on a const json does not add a
    // missing one.
    const int card = e["card"];
    const std::string event = e["event"];
    if (event == "supports") {
      supports.push_back(e["mode"].get<std::string>() + " " + e["pixelFormat"].get<std::string>() +
                         " " + e["conversion"].get<std::string>());
    } else if (event == "query" && e["result"] == "ok") {
      // Only queries that were answered with an object count; a refused one leaves nothing to
      // release.
      ++taken[{card, e["interface"]}];
    } else if (event == "released") {
      ++released[{card, e["interface"]}];
    }
  }
  // The order is checked too, and 4k30 is asked about even though the card then says no.
  EXPECT_EQ(supports, (std::vector<std::string>{"Hp30 BGRA none", "4k30 BGRA none"}));
  // Card B, its attributes, and the input probed on card A go back during the listing.
  EXPECT_EQ(released[(std::pair<int, std::string>{1, "card"})], 1);
  // Card B gives neither output nor input, but its attributes are still read, since its seen line
  // needs the io number.
  EXPECT_EQ(released[(std::pair<int, std::string>{1, "attributes"})], 1);
  EXPECT_EQ(released[(std::pair<int, std::string>{0, "attributes"})], 1);
  EXPECT_EQ(released[(std::pair<int, std::string>{0, "input"})], 1);
  // The current output was asked for first and not offered; the older one was taken.
  EXPECT_EQ(taken[(std::pair<int, std::string>{0, "output"})], 0);
  EXPECT_EQ(taken[(std::pair<int, std::string>{0, "output-15.3.1"})], 1);
  // Offered both attribute revisions, the card is asked for the current one only.
  EXPECT_EQ(taken[(std::pair<int, std::string>{0, "attributes"})], 1);
  EXPECT_EQ(taken[(std::pair<int, std::string>{0, "attributes-15.3.1"})], 0);
  // Nothing is taken more often than it is given back by the end of the run.
  for (const auto& [key, count] : taken) {
    // A pair that was never released reads as 0 here and fails against its count, and so does one
    // released too often. The lookup may add to released, which is harmless because the loop walks
    // taken.
    EXPECT_EQ(released[key], count) << key.first << " " << key.second;
  }
}

}  // namespace
