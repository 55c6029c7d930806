// A card's "playout" object in the scenario: what is accepted and the exact reason each
// mistake is refused with.
#include <gtest/gtest.h>

#include "tests/cardsim/cardsim_fixture.h"

namespace cardsim_test {
namespace {

class ScenarioPlayoutTest : public CardsimTest {};

TEST_F(ScenarioPlayoutTest, EveryKeyIsAccepted) {
  // Zero is valid both as a frame number and as the count for "stallAfter". "late" and "dropped"
  // name different frames here because a frame in both lists is refused.
  ScenarioFile scenario(std::string(R"({"cards": [{"playout": {
      "fail": ["EnableVideoOutput", "StartAccess", "GetBytes", "StopScheduledPlayback"],
      "late": [1, 2], "dropped": [3], "stallAfter": 0, "createFails": [0, 9],
      "buffer": "15.3.1"}}, {"playout": {}}]})"));
  // Both cards appear only if the whole scenario is accepted, including the empty "playout"
  // object.
  EXPECT_EQ(allCards().size(), 2u);
}

TEST_F(ScenarioPlayoutTest, MistakesAreRefusedWithTheReason) {
  struct Case {
    const char* playout;
    const char* reason;
  };
  // "GetDisplayName" is a call that can fail in the card's own "fail" list but is not one of the
  // output's calls. A frame that is both late and dropped is reported against "late", with the
  // frame's number in place of an index.
  const Case cases[] = {
      {R"([])", "cards[0].playout: expected an object"},
      {R"({"lates": [1]})", "cards[0].playout.lates: unknown key"},
      {R"({"fail": "StartScheduledPlayback"})", "cards[0].playout.fail: expected an array of call names"},
      {R"({"fail": ["GetDisplayName"]})", "cards[0].playout.fail[0]: not an output call that can fail"},
      {R"({"late": 5})", "cards[0].playout.late: expected an array of frame numbers"},
      {R"({"dropped": [1, -2]})",
       "cards[0].playout.dropped[1]: expected a frame number (an integer, 0 or more)"},
      {R"({"late": [4], "dropped": [4]})", "cards[0].playout.late: frame 4 is also dropped"},
      {R"({"stallAfter": -1})",
       "cards[0].playout.stallAfter: expected a number of completions (0 or more)"},
      {R"({"createFails": [0.5]})",
       "cards[0].playout.createFails[0]: expected a frame number (an integer, 0 or more)"},
      {R"({"buffer": "older"})",
       R"(cards[0].playout.buffer: expected one of "current", "15.3.1", "both", "none")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.playout);
    // Each case is the bare value of "playout", so it is wrapped into a scenario of one card, and
    // every reason starts with cards[0].playout.
    expectRefused(std::string(R"({"cards": [{"playout": )") + c.playout + "}]}", c.reason);
  }
}

}  // namespace
}  // namespace cardsim_test
