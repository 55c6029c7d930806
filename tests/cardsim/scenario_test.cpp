// The scenario format: the default cards, what a card or mode left unsaid becomes, and
// the exact reasons a scenario is refused.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/cardsim/cardsim_fixture.h"

namespace cardsim_test {
namespace {

using ScenarioTest = CardsimTest;
using nlohmann::json;

TEST_F(ScenarioTest, DefaultCardsAreDuplexOutputOnlyAndInputOnly) {
  auto cards = allCards();
  ASSERT_EQ(cards.size(), 3u);
  struct Expected {
    const char* name;
    bool output;
    bool input;
    int64_t vios;
    size_t playable;
  };
  // `vios` is 1 for capture plus 2 for playback, so the duplex card has 3. `playable` counts the
  // modes accepted in BGRA; it is 0 for the capture card, which has no output to ask.
  const Expected expected[] = {
      {"DeckLink Simulated Duplex (1)", true, true, 3, 23},
      {"DeckLink Simulated Playout (1)", true, false, 2, 15},
      {"DeckLink Simulated Capture (1)", false, true, 1, 0},
  };
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    IDeckLink* card = cards[i].get();
    EXPECT_EQ(displayName(card), expected[i].name);
    HRESULT hr;
    auto output = query<IDeckLinkOutput>(card, IID_IDeckLinkOutput, &hr);
    EXPECT_EQ(hr, expected[i].output ? S_OK : E_NOINTERFACE);
    // The older output revision must be absent on all three cards, also on those that offer the
    // current one.
    EXPECT_EQ(query<IDeckLinkOutput_v15_3_1>(card, IID_IDeckLinkOutput_v15_3_1, &hr).get(), nullptr);
    EXPECT_EQ(hr, E_NOINTERFACE);
    // The returned pointer is dropped at once; only the result code matters here.
    query<IDeckLinkInput>(card, IID_IDeckLinkInput, &hr);
    EXPECT_EQ(hr, expected[i].input ? S_OK : E_NOINTERFACE);
    EXPECT_TRUE(query<IDeckLinkConfiguration>(card, IID_IDeckLinkConfiguration));

    auto attributes = query<IDeckLinkProfileAttributes>(card, IID_IDeckLinkProfileAttributes);
    ASSERT_TRUE(attributes);
    int64_t vios = -1;
    EXPECT_EQ(attributes->GetInt(BMDDeckLinkVideoIOSupport, &vios), S_OK);
    EXPECT_EQ(vios, expected[i].vios);

    if (output) {
      auto modes = modesOf(output.get());
      EXPECT_EQ(modes.size(), 23u);
      // All output cards list the same 23 modes and differ only in which of them play: the
      // output-only card plays 15 and refuses the 8 that are 2160 lines high.
      size_t playable = 0;
      for (const ModeSeen& m : modes) playable += m.bgra ? 1 : 0;
      EXPECT_EQ(playable, expected[i].playable);
      // The output-only card cannot play the UHD modes.
      for (const ModeSeen& m : modes) EXPECT_EQ(m.bgra, i == 0 || m.height < 2160) << m.name;
    }
  }
}

TEST_F(ScenarioTest, DefaultModesCoverSdHdAndUhdAtTheirTrueRates) {
  auto cards = allCards();
  ASSERT_FALSE(cards.empty());
  auto output = query<IDeckLinkOutput>(cards[0].get(), IID_IDeckLinkOutput);
  ASSERT_TRUE(output);
  auto modes = modesOf(output.get());
  // An ASSERT, since the spot checks below index up to modes[22].
  ASSERT_EQ(modes.size(), 23u);

  std::set<uint32_t> codes;
  std::set<std::string> names;
  for (const ModeSeen& m : modes) {
    codes.insert(m.code);
    names.insert(m.name);
    EXPECT_EQ(m.nameResult, S_OK);
    EXPECT_EQ(m.rateResult, S_OK);
  }
  // Sets drop duplicates, so a size of 23 proves that no two modes share a code, and the next line
  // proves the same for names.
  EXPECT_EQ(codes.size(), 23u);
  EXPECT_EQ(names.size(), 23u);

  struct Spot {
    size_t at;
    uint32_t code;
    const char* name;
    long width, height;
    int64_t frameDuration, timeScale;
    uint32_t field;
  };
  // `at` is the position in the list, so these spots pin the order of the modes too. The rate is
  // timeScale / frameDuration: 30000 / 1001 is 29.97 and 24000 / 1001 is 23.98. For 1080i59.94
  // that gives 29.97 frames a second, because the name counts fields, two to a frame.
  const Spot spots[] = {
      {0, fourcc("ntsc"), "NTSC", 720, 486, 1001, 30000, bmdLowerFieldFirst},
      {1, fourcc("pal "), "PAL", 720, 576, 1000, 25000, bmdUpperFieldFirst},
      {3, fourcc("hp59"), "720p59.94", 1280, 720, 1001, 60000, bmdProgressiveFrame},
      {6, fourcc("Hi59"), "1080i59.94", 1920, 1080, 1001, 30000, bmdUpperFieldFirst},
      {7, fourcc("23ps"), "1080p23.98", 1920, 1080, 1001, 24000, bmdProgressiveFrame},
      {11, bmdModeHD1080p30, "1080p30", 1920, 1080, 1000, 30000, bmdProgressiveFrame},
      {22, fourcc("4k60"), "2160p60", 3840, 2160, 1000, 60000, bmdProgressiveFrame},
  };
  for (const Spot& s : spots) {
    SCOPED_TRACE(s.name);
    const ModeSeen& m = modes[s.at];
    EXPECT_EQ(m.code, s.code);
    EXPECT_EQ(m.name, s.name);
    EXPECT_EQ(m.width, s.width);
    EXPECT_EQ(m.height, s.height);
    EXPECT_EQ(m.frameDuration, s.frameDuration);
    EXPECT_EQ(m.timeScale, s.timeScale);
    EXPECT_EQ(m.field, s.field);
  }
}

TEST_F(ScenarioTest, KeysLeftOutTakeTheirDefaults) {
  // The cards are an empty one, one without an output, and one with its own modes: a standard code
  // alone, a standard code with some keys replaced, and a code of its own that must bring its size
  // and rate. json::object() spells out the empty card, so it cannot be taken for any other kind
  // of value.
  ScenarioFile scenario(json{{"cards",
                              {json::object(),
                               {{"output", "none"}},
                               {{"modes", {{{"code", "Hp59"}},
                                           {{"code", "pal "}, {"name", "My PAL"}, {"bgra", false}},
                                           {{"code", "abcd"},
                                            {"width", 640},
                                            {"height", 480},
                                            {"frameDuration", 1},
                                            {"timeScale", 15}}}}}}}});
  auto cards = allCards();
  ASSERT_EQ(cards.size(), 3u);
  // Cards without a name share a default one and are told apart by a number that counts from 1.
  EXPECT_EQ(displayName(cards[0].get()), "DeckLink Simulated (1)");
  EXPECT_EQ(displayName(cards[1].get()), "DeckLink Simulated (2)");

  // 'vios' follows the interfaces offered: capture 1, playback 2.
  const int64_t vios[] = {3, 1, 3};
  for (size_t i = 0; i < 3; ++i) {
    auto attributes = query<IDeckLinkProfileAttributes>(cards[i].get(), IID_IDeckLinkProfileAttributes);
    ASSERT_TRUE(attributes);
    int64_t value = -1;
    attributes->GetInt(BMDDeckLinkVideoIOSupport, &value);
    EXPECT_EQ(value, vios[i]) << i;
  }

  auto first = query<IDeckLinkOutput>(cards[0].get(), IID_IDeckLinkOutput);
  ASSERT_TRUE(first);
  // Without a "modes" key the card gets the full standard list.
  EXPECT_EQ(modesOf(first.get()).size(), 23u);

  auto third = query<IDeckLinkOutput>(cards[2].get(), IID_IDeckLinkOutput);
  ASSERT_TRUE(third);
  auto modes = modesOf(third.get());
  // A "modes" list replaces the standard modes instead of adding to them, so only the three given
  // remain, in the order written.
  ASSERT_EQ(modes.size(), 3u);
  // A standard code on its own brings the name, size, rate and field order of that mode.
  EXPECT_EQ(modes[0].name, "1080p59.94");
  EXPECT_EQ(modes[0].frameDuration, 1001);
  EXPECT_EQ(modes[0].timeScale, 60000);
  EXPECT_TRUE(modes[0].bgra);
  // Keys that are given win over the standard ones, and the rest still come from the code: the
  // name and BGRA support change, while the width and field order remain PAL's.
  EXPECT_EQ(modes[1].name, "My PAL");
  EXPECT_EQ(modes[1].width, 720);
  EXPECT_EQ(modes[1].field, bmdUpperFieldFirst);
  EXPECT_FALSE(modes[1].bgra);
  // A code that is not standard has nothing to inherit from, so its name is the code itself, its
  // field order is progressive and BGRA is supported.
  EXPECT_EQ(modes[2].name, "abcd");
  EXPECT_EQ(modes[2].field, bmdProgressiveFrame);
  EXPECT_TRUE(modes[2].bgra);
}

TEST_F(ScenarioTest, ReservedKeysAreAccepted) {
  // The signal is on card 0 and the cable ends at the input of card 1, so the two do not meet on
  // one input, which would be refused.
  ScenarioFile scenario(
      R"({"cables": [{"name": "reserved-keys", "output": 0, "input": 1}],
          "cards": [{"playout": {"late": [3]}, "capture": {"signal": [{"from": 0, "mode": "Hp30"}]}},
                    {}]})");
  EXPECT_EQ(allCards().size(), 2u);
}

TEST_F(ScenarioTest, BadScenariosAreRefusedWithTheReason) {
  struct Case {
    const char* text;
    const char* reason;
  };
  // The large numbers are one past their type: 9223372036854775808 is 2^63, and 4294967296 is
  // 2^32. "pal" fails because a code is four bytes and PAL's ends in a space. The mode "abcd" must
  // state its timeScale, as there is no standard mode to take it from. Names for "fail" depend on
  // the level: "GetName" is refused on a card but valid in a mode, and "GetDisplayName" the other
  // way round.
  const Case cases[] = {
      {"[]", "scenario: expected an object"},
      {"{}", "cards: missing"},
      {R"({"cards": {}})", "cards: expected an array of card objects"},
      {R"({"cards": [], "extra": 1})", "extra: unknown key"},
      {R"({"cards": [], "iteratorFails": 1})", "iteratorFails: expected true or false"},
      {R"({"cards": [{}, {"nmae": "x"}]})", "cards[1].nmae: unknown key"},
      {R"({"cards": [7]})", "cards[0]: expected an object"},
      {R"({"cards": [{"name": 5}]})", "cards[0].name: expected a string or null"},
      {R"({"cards": [{"output": "old"}]})",
       R"(cards[0].output: expected one of "current", "15.3.1", "both", "none")"},
      {R"({"cards": [{"input": 1}]})",
       R"(cards[0].input: expected one of "current", "15.3.1", "both", "none")"},
      {R"({"cards": [{"configuration": "15.3.1"}]})",
       R"(cards[0].configuration: expected one of "current", "previous", "both", "none")"},
      {R"({"cards": [{"attributes": "yes"}]})",
       R"(cards[0].attributes: expected one of "current", "15.3.1", "both", "none")"},
      {R"({"cards": [{"vios": 1.5}]})", "cards[0].vios: expected a signed 64-bit integer"},
      {R"({"cards": [{"vios": 9223372036854775808}]})",
       "cards[0].vios: expected a signed 64-bit integer"},
      {R"({"cards": [{"emptyQueries": ["outputs"]}]})",
       "cards[0].emptyQueries[0]: expected an interface name"},
      {R"({"cards": [{"fail": ["GetName"]}]})",
       R"(cards[0].fail[0]: expected one of "GetDisplayName", "GetInt", "SetInt", "GetDisplayModeIterator", "DoesSupportVideoMode")"},
      {R"({"cards": [{"fail": "GetInt"}]})", "cards[0].fail: expected an array of call names"},
      {R"({"cards": [{"playout": []}]})", "cards[0].playout: expected an object"},
      {R"({"cards": [{"modes": "all"}]})", "cards[0].modes: expected an array of mode objects"},
      {R"({"cards": [{"modes": [{"name": "x"}]}]})", "cards[0].modes[0].code: missing"},
      {R"({"cards": [{"modes": [{"code": "pal"}]}]})",
       "cards[0].modes[0].code: expected exactly four bytes"},
      {R"({"cards": [{"modes": [{"code": 4294967296}]}]})",
       "cards[0].modes[0].code: expected a four-byte string or an unsigned 32-bit integer"},
      {R"({"cards": [{"modes": [{"code": "abcd", "width": 1, "height": 1, "frameDuration": 1}]}]})",
       "cards[0].modes[0].timeScale: missing (needed for a mode of a code of its own)"},
      {R"({"cards": [{"modes": [{"code": "Hp30", "frameDuration": 0}]}]})",
       "cards[0].modes[0].frameDuration: must be positive"},
      {R"({"cards": [{"modes": [{"code": "Hp30", "timeScale": -30000}]}]})",
       "cards[0].modes[0].timeScale: must be positive"},
      {R"({"cards": [{"modes": [{"code": "Hp30", "field": "pr"}]}]})",
       "cards[0].modes[0].field: expected exactly four bytes"},
      {R"({"cards": [{"modes": [{"code": "Hp30", "fail": ["GetDisplayName"]}]}]})",
       R"(cards[0].modes[0].fail[0]: expected one of "GetName", "GetFrameRate")"},
      {R"({"cards": [{"modes": [{"code": "Hp30", "size": 3}]}]})",
       "cards[0].modes[0].size: unknown key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The comparison is with the exact wording, so changing a message in the scenario reader means
    // changing its case here.
    expectRefused(std::string(c.text), c.reason);
  }
}

TEST_F(ScenarioTest, UnreadableOrMalformedFilesAreRefused) {
  {
    // The text breaks off inside the array, so it fails as JSON before any key is looked at.
    ScenarioFile scenario(std::string("{\"cards\": ["));
    testing::internal::CaptureStderr();
    EXPECT_EQ(entry()(), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    // Only the start of the message is fixed here; what follows is the parser's own description of
    // the error, so the test asks no more of it than a final newline.
    const std::string prefix = "cardsim: scenario " + scenario.path() + ": not valid JSON: ";
    EXPECT_EQ(err.substr(0, prefix.size()), prefix);
    EXPECT_EQ(err.back(), '\n');
  }
  // Nothing is written at this path, and the variable is set by hand because the file must not
  // exist. It is unset again at the end so that later tests do not read this scenario.
  const std::string missing = tempPath("missing.json");
  ::setenv("CARDSIM_SCENARIO", missing.c_str(), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(entry()(), nullptr);
  // A file that cannot be opened is reported with the system's error text and not as bad JSON, and
  // here the whole message is fixed.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "cardsim: scenario " + missing + ": No such file or directory\n");
  ::unsetenv("CARDSIM_SCENARIO");
}

}  // namespace
}  // namespace cardsim_test
