// A card's "clock" object in the scenario: what is accepted and the exact reason each
// mistake is refused with.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "cardsim/clock_reference.h"
#include "tests/cardsim/cardsim_fixture.h"

namespace cardsim_test {
namespace {

using ScenarioClockTest = CardsimTest;

TEST_F(ScenarioClockTest, EveryKeyInItsAcceptedForms) {
  // A named reference is backed by a file, so the pid keeps test processes that run at the same
  // time from sharing one.
  const std::string reference = "scenario-test-" + std::to_string(::getpid());
  // The raw string is closed and reopened around the reference name to splice it in. The values
  // sit on the limits: ppm at -2000 and 2000, jitter at 0 and 20000, wander ppm at 0, and a period
  // of half a second, which shows that fractions are accepted.
  ScenarioFile scenario(R"({"cards": [
      {"clock": {"ppm": 37.5, "wander": {"ppm": 10, "period": 600}, "jitter": 800,
                 "reference": {"name": ")" + reference + R"(", "ppm": -12, "locked": true}}},
      {"clock": {"ppm": -2000, "wander": {"ppm": 0, "period": 0.5}, "jitter": 20000}},
      {"clock": {"ppm": 2000, "jitter": 0, "reference": {"name": "a-B.9_z", "locked": false}}},
      {"clock": {}}]})");
  EXPECT_EQ(allCards().size(), 4u);
  // The result is ignored, so a file that is already gone does not fail the test.
  std::remove(cardsim::referencePath(reference).c_str());
}

TEST_F(ScenarioClockTest, MistakesAreRefusedWithTheReason) {
  struct Case {
    const char* clock;
    const char* reason;
  };
  // The numbers lie just past the limits accepted above: 2000.5 and -2001 for ppm, -1 and 20001
  // for jitter. Jitter 1.5 is within range but not an integer. Wander's ppm is an amount without a
  // sign, so its range starts at 0 and -1 is refused, although the card's own ppm may be negative.
  const Case cases[] = {
      {R"([])", "cards[0].clock: expected an object"},
      {R"({"drift": 3})", "cards[0].clock.drift: unknown key"},
      {R"({"ppm": "fast"})", "cards[0].clock.ppm: expected parts per million (a number, -2000 to 2000)"},
      {R"({"ppm": 2000.5})", "cards[0].clock.ppm: expected parts per million (a number, -2000 to 2000)"},
      {R"({"ppm": -2001})", "cards[0].clock.ppm: expected parts per million (a number, -2000 to 2000)"},
      {R"({"wander": 10})", "cards[0].clock.wander: expected an object"},
      {R"({"wander": {"period": 600}})", "cards[0].clock.wander.ppm: missing"},
      {R"({"wander": {"ppm": 10}})", "cards[0].clock.wander.period: missing"},
      {R"({"wander": {"ppm": -1, "period": 600}})",
       "cards[0].clock.wander.ppm: expected parts per million (a number, 0 to 2000)"},
      {R"({"wander": {"ppm": 10, "period": 0}})",
       "cards[0].clock.wander.period: expected seconds (a number above 0, at most 86400)"},
      {R"({"wander": {"ppm": 10, "period": -5}})",
       "cards[0].clock.wander.period: expected seconds (a number above 0, at most 86400)"},
      {R"({"wander": {"ppm": 10, "period": 600, "phase": 1}})",
       "cards[0].clock.wander.phase: unknown key"},
      {R"({"jitter": -1})", "cards[0].clock.jitter: expected microseconds (an integer, 0 to 20000)"},
      {R"({"jitter": 20001})", "cards[0].clock.jitter: expected microseconds (an integer, 0 to 20000)"},
      {R"({"jitter": 1.5})", "cards[0].clock.jitter: expected microseconds (an integer, 0 to 20000)"},
      {R"({"reference": "house"})", "cards[0].clock.reference: expected an object"},
      {R"({"reference": {"ppm": 1}})", "cards[0].clock.reference.name: missing"},
      {R"({"reference": {"name": "the house"}})",
       "cards[0].clock.reference.name: expected 1 to 64 of the characters A-Z a-z 0-9 - _ ."},
      {R"({"reference": {"name": "house", "ppm": 5000}})",
       "cards[0].clock.reference.ppm: expected parts per million (a number, -2000 to 2000)"},
      {R"({"reference": {"name": "house", "locked": "yes"}})",
       "cards[0].clock.reference.locked: expected true or false"},
      {R"({"reference": {"name": "house", "lock": true}})",
       "cards[0].clock.reference.lock: unknown key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    // The case is only the value of "clock", wrapped here into a scenario of one card: `[]`
    // becomes {"cards": [{"clock": []}]}. The leading std::string makes each + a concatenation;
    // two plain literals cannot be added.
    expectRefused(std::string(R"({"cards": [{"clock": )") + c.clock + "}]}", c.reason);
  }
}

TEST_F(ScenarioClockTest, TheClockCallsThatCanFailAreNamed) {
  // GetHardwareReferenceClock may be made to fail on either side, while GetReferenceStatus belongs
  // to the output alone, which the second scenario shows by naming it under "capture".
  ScenarioFile scenario(std::string(R"({"cards": [
      {"playout": {"fail": ["GetScheduledStreamTime", "GetHardwareReferenceClock",
                            "GetFrameCompletionReferenceTimestamp", "GetReferenceStatus"]},
       "capture": {"fail": ["GetHardwareReferenceClock"]}}]})"));
  EXPECT_EQ(allCards().size(), 1u);
  ScenarioFile wrong(std::string(R"({"cards": [{"capture": {"fail": ["GetReferenceStatus"]}}]})"));
  // Capturing has to start before the iterator is asked for, because the reason is printed during
  // that call.
  testing::internal::CaptureStderr();
  IDeckLinkIterator* iterator = entry()();
  EXPECT_EQ(iterator, nullptr);
  // The whole of stderr is compared, so the refusal must be exactly one line, with the path of the
  // newer scenario file and a closing newline.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "cardsim: scenario " + wrong.path() +
                ": cards[0].capture.fail[0]: expected the name of an input call\n");
}

}  // namespace
}  // namespace cardsim_test
