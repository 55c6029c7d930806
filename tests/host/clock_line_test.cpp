// The bridge's clock line read back: the exact texts it writes, the same members in
// another order, with other members and spaces around them, and every near miss ignored.
#include "host/clock_line.h"

#include <gtest/gtest.h>

#include <string>

namespace host {

namespace {

// Each line must parse, and each member must land in its own field whatever its place in the line.
// Most cases give the three counters different values, so that a mix-up between them would show.
TEST(ClockLineTest, ReadsTheMembersByKey) {
  struct Case {
    std::string line;
    // Parts per billion, the line's ppm times 1000: 37.0 becomes 37000 and -1000.4 becomes
    // -1000400.
    int64_t ppb;
    ClockReference reference;
    // Unsigned 64-bit on purpose: 9999999999999999999 in the third case is above the largest
    // int64_t but below 2^64, and must come back exactly.
    uint64_t silence, cut, unshown;
  };
  // The quoted braces and brackets in the fourth case must not be taken for structure, or the
  // object would seem to end early. 1.23456 ppm is 1234.56 ppb, which rounds to 1235. The last
  // case sits on the upper bound, which is still accepted; 100000.1 is refused in the next test.
  const Case cases[] = {
      {R"({"state":"clock","ppm":37.0,"reference":"locked","silence":0,"cut":0,"unshown":0})",
       37000, ClockReference::Locked, 0, 0, 0},
      {R"({"state":"clock","ppm":-1000.4,"reference":"unlocked","silence":480,"cut":12,"unshown":3})",
       -1000400, ClockReference::Unlocked, 480, 12, 3},
      {R"({"state":"clock","ppm":0.0,"reference":"none","silence":9999999999999999999,"cut":1,"unshown":2})",
       0, ClockReference::None, 9999999999999999999u, 1, 2},
      // Other keys after, before and between, of every kind of value, and spaces.
      {R"({"state":"clock","ppm":12.3,"reference":"none","silence":1,"cut":2,"unshown":3,"since":4.5,"why":"a \"}\" here","at":{"a":[1,{"b":"]"}]},"ok":true,"n":null})",
       12300, ClockReference::None, 1, 2, 3},
      {R"( { "unshown" : 9 , "ppm" : -0.5 , "cut" : 8 , "extra" : [ ] , "reference" : "locked" , "silence" : 7 , "state" : "clock" } )",
       -500, ClockReference::Locked, 7, 8, 9},
      // More decimals than the bridge writes: rounded to the nearest part per billion.
      {R"({"state":"clock","ppm":1.23456,"reference":"none","silence":0,"cut":0,"unshown":0})",
       1235, ClockReference::None, 0, 0, 0},
      {R"({"state":"clock","ppm":-2,"reference":"none","silence":0,"cut":0,"unshown":0})",
       -2000, ClockReference::None, 0, 0, 0},
      {R"({"state":"clock","ppm":100000.0,"reference":"none","silence":0,"cut":0,"unshown":0})",
       kMaxClockPpm * 1000, ClockReference::None, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const auto line = parseClockLine(c.line);
    // An assertion rather than an expectation, because the lines below dereference the result. A
    // failure here ends the test, so later cases do not run.
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->ppb, c.ppb);
    EXPECT_EQ(line->reference, c.reference);
    EXPECT_EQ(line->silence, c.silence);
    EXPECT_EQ(line->cut, c.cut);
    EXPECT_EQ(line->unshown, c.unshown);
  }
}

// A refused line yields no value at all, never a partly filled one. The near misses differ from an
// accepted line in one respect, so each one exercises a single rule.
TEST(ClockLineTest, IgnoresEveryOtherLine) {
  const std::string good =
      R"({"state":"clock","ppm":37.0,"reference":"locked","silence":0,"cut":0,"unshown":0})";
  // The control: if this line did not parse, the refusals below would prove nothing about the
  // change made in each of them.
  ASSERT_TRUE(parseClockLine(good).has_value());
  // The number rules are narrower than "anything that converts": an exponent, a plus sign, a
  // leading zero and a point without digits on both sides are all refused for ppm. Counters must
  // be whole, not negative and within 64 bits; the twenty nines in the last of that group exceed
  // 2^64 - 1. In the group after it, text following the closing brace spoils the line, even when
  // it is a second good object.
  const std::string bad[] = {
      "",
      "{}",
      R"({"state":"running","width":1920,"height":1080,"audio":true,"sync":true})",
      R"({"dropped":3})",
      R"({"state":"free","slot":2})",
      // One member missing, each in turn.
      R"({"ppm":37.0,"reference":"locked","silence":0,"cut":0,"unshown":0})",
      R"({"state":"clock","reference":"locked","silence":0,"cut":0,"unshown":0})",
      R"({"state":"clock","ppm":37.0,"silence":0,"cut":0,"unshown":0})",
      R"({"state":"clock","ppm":37.0,"reference":"locked","cut":0,"unshown":0})",
      R"({"state":"clock","ppm":37.0,"reference":"locked","silence":0,"unshown":0})",
      R"({"state":"clock","ppm":37.0,"reference":"locked","silence":0,"cut":0})",
      // Values of the wrong kind or out of bounds.
      R"({"state":"Clock","ppm":37.0,"reference":"locked","silence":0,"cut":0,"unshown":0})",
      R"({"state":"clock","ppm":"37.0","reference":"locked","silence":0,"cut":0,"unshown":0})",
      R"({"state":"clock","ppm":3.7e1,"reference":"locked","silence":0,"cut":0,"unshown":0})",
      R"({"state":"clock","ppm":37.,"reference":"locked","silence":0,"cut":0,"unshown":0})",
      R"({"state":"clock","ppm":.5,"reference":"locked","silence":0,"cut":0,"unshown":0})",
      R"({"state":"clock","ppm":+37.0,"reference":"locked","silence":0,"cut":0,"unshown":0})",
      R"({"state":"clock","ppm":037.0,"reference":"locked","silence":0,"cut":0,"unshown":0})",
      R"({"state":"clock","ppm":-,"reference":"locked","silence":0,"cut":0,"unshown":0})",
      R"({"state":"clock","ppm":100000.1,"reference":"locked","silence":0,"cut":0,"unshown":0})",
      R"({"state":"clock","ppm":-999999999999,"reference":"locked","silence":0,"cut":0,"unshown":0})",
      R"({"state":"clock","ppm":37.0,"reference":"held","silence":0,"cut":0,"unshown":0})",
      R"({"state":"clock","ppm":37.0,"reference":locked,"silence":0,"cut":0,"unshown":0})",
      R"({"state":"clock","ppm":37.0,"reference":"locked","silence":-1,"cut":0,"unshown":0})",
      R"({"state":"clock","ppm":37.0,"reference":"locked","silence":0,"cut":1.5,"unshown":0})",
      R"({"state":"clock","ppm":37.0,"reference":"locked","silence":0,"cut":0,"unshown":99999999999999999999})",
      // Not one whole object.
      good.substr(0, good.size() - 1),
      good + "}",
      good + ",",
      good + good,
      "[" + good + "]",
      R"({"state":"clock","ppm":37.0,"reference":"locked","silence":0,"cut":0,"unshown":0,})",
      R"({"state":"clock","ppm":37.0,"reference":"locked","silence":0,"cut":0,"unshown":0,"x":{"y":1})",
      R"({"state":"clock","ppm":37.0,"reference":"locked","silence":0,"cut":0,"unshown":0,"x":"open})",
      R"({"state":"clock" "ppm":37.0,"reference":"locked","silence":0,"cut":0,"unshown":0})",
      R"({"state":"clock","ppm"37.0,"reference":"locked","silence":0,"cut":0,"unshown":0})",
      R"({state:"clock","ppm":37.0,"reference":"locked","silence":0,"cut":0,"unshown":0})",
      // The clock line inside another member is not the line itself.
      R"({"state":"note","text":{"state":"clock","ppm":37.0,"reference":"locked","silence":0,"cut":0,"unshown":0}})",
  };
  // An expectation, so one run reports every line that was wrongly accepted.
  for (const std::string& line : bad) EXPECT_FALSE(parseClockLine(line).has_value()) << line;
}

// Rounding is to the nearest tenth of a ppm, that is 100 ppb, with halves going away from zero:
// 149 gives +0.1, 150 gives +0.2 and -50 gives -0.1. The sign follows the rounded value, not the
// input: -40 rounds to zero and is written +0.0, never -0.0.
TEST(ClockLineTest, PpmTextHasASignAndOneDecimal) {
  const std::pair<int64_t, const char*> cases[] = {
      {37000, "+37.0"}, {-1000400, "-1000.4"}, {0, "+0.0"},    {-40, "+0.0"},
      {-50, "-0.1"},    {149, "+0.1"},         {150, "+0.2"},  {kMaxClockPpm * 1000, "+100000.0"},
  };
  for (const auto& [ppb, text] : cases) EXPECT_EQ(ppmText(ppb), text) << ppb;
}

}  // namespace

}  // namespace host
