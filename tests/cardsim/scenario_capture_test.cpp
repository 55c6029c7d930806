// The input side's scenario keys (each card's "capture" object and the top-level "cables"):
// what is accepted, and the exact reason for what is refused.
#include <gtest/gtest.h>

#include "tests/cardsim/cardsim_fixture.h"

namespace cardsim_test {
namespace {

using ScenarioCaptureTest = CardsimTest;

TEST_F(ScenarioCaptureTest, EveryKeyInItsAcceptedForm) {
  // 1215312688 is 0x48703330, the bytes of "Hp30" read high byte first, so the same mode is given
  // once as text and once as a number. The code "mine" is valid in a span because that card
  // declares it under "modes". The cables cover both ends, output only and input only, and the two
  // cabled inputs, cards 1 and 3, have no "signal", since a cable and a signal on one input
  // exclude each other.
  ScenarioFile scenario(std::string(R"({
    "cards": [
      {"capture": {"signal": [{"from": 0, "mode": "Hp30"}, {"from": 10, "mode": null},
                              {"from": 20, "mode": 1215312688}],
                   "sound": false, "stallAfter": 100, "buffer": "both", "noBuffer": [1, 2],
                   "noBytes": [3], "soundOnly": [4],
                   "fail": ["EnableVideoInput", "DisableVideoInput", "EnableAudioInput",
                            "DisableAudioInput", "StartStreams", "StopStreams", "PauseStreams",
                            "FlushStreams", "SetCallback"]}},
      {"capture": {"buffer": "15.3.1"}, "modes": [{"code": "mine", "width": 8, "height": 2,
               "frameDuration": 1, "timeScale": 10}]},
      {"capture": {"buffer": "none", "signal": [{"from": 0, "mode": "mine"}]},
       "modes": [{"code": "mine", "width": 8, "height": 2, "frameDuration": 1, "timeScale": 10}]},
      {"capture": {}}
    ],
    "cables": [{"name": "a-B.9_z", "output": 0, "input": 1}, {"name": "out-only", "output": 2},
               {"name": "in-only", "input": 3}]})"));
  // A single refused key refuses the whole scenario, so getting all four cards stands for every
  // key above being accepted.
  EXPECT_EQ(allCards().size(), 4u);
}

// Each text holds one mistake, and the reason must name the exact place, with indexes counted from
// 0. In the "GetName" case the first card is empty and the second is wrong, so the path starts
// with cards[1].
TEST_F(ScenarioCaptureTest, BadKeysAreRefusedWithTheReason) {
  struct Case {
    const char* text;
    const char* reason;
  };
  // Several neighbouring cases differ only in which check they reach. "Hp3" has three bytes and
  // fails as a code, while "none" has four, passes that check and fails the lookup of modes. Spans
  // must start later than the one before, so a second span at 0 is refused as well as an earlier
  // one. With a single card the only valid cable index is 0, so output 1 is refused just as input
  // -1 is. A signal that consists only of null still counts as the card's own and rules out a
  // cable.
  const Case cases[] = {
      {R"({"cards": [{"capture": []}]})", "cards[0].capture: expected an object"},
      {R"({"cards": [{"capture": {"signl": []}}]})", "cards[0].capture.signl: unknown key"},
      {R"({"cards": [{"capture": {"signal": "Hp30"}}]})",
       "cards[0].capture.signal: expected a non-empty array of spans"},
      {R"({"cards": [{"capture": {"signal": []}}]})",
       "cards[0].capture.signal: expected a non-empty array of spans"},
      {R"({"cards": [{"capture": {"signal": [{"from": 1, "mode": "Hp30"}]}}]})",
       "cards[0].capture.signal[0].from: the first span starts at 0"},
      {R"({"cards": [{"capture": {"signal": [{"from": 0, "mode": "Hp30"}, {"from": 0, "mode": null}]}}]})",
       "cards[0].capture.signal[1].from: must be later than the span before"},
      {R"({"cards": [{"capture": {"signal": [{"from": 0}]}}]})",
       "cards[0].capture.signal[0].mode: missing"},
      {R"({"cards": [{"capture": {"signal": [{"mode": "Hp30"}]}}]})",
       "cards[0].capture.signal[0].from: missing"},
      {R"({"cards": [{"capture": {"signal": [{"from": -1, "mode": "Hp30"}]}}]})",
       "cards[0].capture.signal[0].from: expected a frame number (an integer, 0 or more)"},
      {R"({"cards": [{"capture": {"signal": [{"from": 0, "mode": "none"}]}}]})",
       "cards[0].capture.signal[0].mode: not a mode of this card nor a standard one"},
      {R"({"cards": [{"capture": {"signal": [{"from": 0, "mode": "Hp3"}]}}]})",
       "cards[0].capture.signal[0].mode: expected a mode code (four bytes or an unsigned 32-bit "
       "integer) or null"},
      {R"({"cards": [{"capture": {"signal": [{"from": 0, "mode": "Hp30", "to": 3}]}}]})",
       "cards[0].capture.signal[0].to: unknown key"},
      {R"({"cards": [{"capture": {"sound": "off"}}]})",
       "cards[0].capture.sound: expected true or false"},
      {R"({"cards": [{"capture": {"stallAfter": 2.5}}]})",
       "cards[0].capture.stallAfter: expected a frame number (an integer, 0 or more)"},
      {R"({"cards": [{"capture": {"buffer": "older"}}]})",
       R"(cards[0].capture.buffer: expected one of "current", "15.3.1", "both", "none")"},
      {R"({"cards": [{"capture": {"noBuffer": 3}}]})",
       "cards[0].capture.noBuffer: expected an array of frame numbers"},
      {R"({"cards": [{"capture": {"noBytes": [1, "2"]}}]})",
       "cards[0].capture.noBytes[1]: expected a frame number (an integer, 0 or more)"},
      {R"({"cards": [{}, {"capture": {"fail": ["GetName"]}}]})",
       "cards[1].capture.fail[0]: expected the name of an input call"},
      {R"({"cards": [], "cables": {}})", "cables: expected an array of cable objects"},
      {R"({"cards": [{}], "cables": [{"output": 0}]})", "cables[0].name: missing"},
      {R"({"cards": [{}], "cables": [{"name": "a/b", "output": 0}]})",
       "cables[0].name: expected 1 to 64 of the characters A-Z a-z 0-9 - _ ."},
      {R"({"cards": [{}], "cables": [{"name": "", "output": 0}]})",
       "cables[0].name: expected 1 to 64 of the characters A-Z a-z 0-9 - _ ."},
      {R"({"cards": [{}], "cables": [{"name": "x"}]})",
       R"(cables[0]: needs an "output", an "input" or both)"},
      {R"({"cards": [{}], "cables": [{"name": "x", "output": 1}]})",
       "cables[0].output: expected the index of a card of this scenario"},
      {R"({"cards": [{}], "cables": [{"name": "x", "input": -1}]})",
       "cables[0].input: expected the index of a card of this scenario"},
      {R"({"cards": [{}], "cables": [{"name": "x", "from": 0}]})", "cables[0].from: unknown key"},
      {R"({"cards": [{}, {}], "cables": [{"name": "x", "output": 0}, {"name": "x", "input": 1}]})",
       "cables[1].name: another cable has this name"},
      {R"({"cards": [{}, {}], "cables": [{"name": "x", "output": 0}, {"name": "y", "output": 0}]})",
       "cables[1].output: that card's output already has a cable"},
      {R"({"cards": [{}, {}], "cables": [{"name": "x", "input": 1}, {"name": "y", "input": 1}]})",
       "cables[1].input: that card's input already has a cable"},
      {R"({"cards": [{"capture": {"signal": [{"from": 0, "mode": null}]}}],
           "cables": [{"name": "x", "input": 0}]})",
       "cables[0].input: that card's capture has a signal of its own"},
  };
  for (const Case& c : cases) {
    // All cases fail on the same source line, so the trace is what tells which scenario text was
    // at fault.
    SCOPED_TRACE(c.text);
    // The reason is the text that follows the scenario's path in the message on stderr; the path
    // itself changes with the file.
    expectRefused(std::string(c.text), c.reason);
  }
}

}  // namespace
}  // namespace cardsim_test
