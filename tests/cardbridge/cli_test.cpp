/*
 * Checks the command line in memory, without starting the program: argument lists go through the
 * parser, and the resulting fields, or the mode chosen from them, are compared with expected
 * values. Parsing and choosing are separate steps, since the parser records flags and values while
 * chooseMode ranks the flags afterwards. The number and mode code conversions are also tested
 * directly, with text no option has to carry. The usage text is compared whole, down to its line
 * end.
 */
#include "cardbridge/cli.h"
#include "cardbridge/status_texts.h"
#include "cardbridge/text.h"

#include <gtest/gtest.h>

#include <vector>

namespace cardbridge {

namespace {

// Puts a program name in front, as argv[0] would be, so the cases list just the real arguments.
// The vector is taken by value, so the insertion leaves the caller's list unchanged and failure
// messages can still print it.
CommandLine parse(std::vector<const char*> args) {
  args.insert(args.begin(), "cardbridge");
  return parseCommandLine(static_cast<int>(args.size()), args.data());
}

// List beats run and run beats capture wherever they stand, so reversing the arguments must not
// change the result. With no mode flag set the choice is Usage.
TEST(CommandLineTest, ModeChoiceFollowsFixedOrder) {
  struct Case {
    std::vector<const char*> args;
    ModeChoice expected;
  };
  const std::vector<Case> cases = {
      {{}, ModeChoice::Usage},
      {{"--device", "1"}, ModeChoice::Usage},
      {{"--capture", "--run", "--list"}, ModeChoice::List},
      {{"--run", "--list", "--capture"}, ModeChoice::List},
      {{"--capture", "--run"}, ModeChoice::Run},
      {{"--capture"}, ModeChoice::Capture},
      {{"--LIST"}, ModeChoice::Usage},
      {{"--list=1"}, ModeChoice::Usage},
      {{"-list"}, ModeChoice::Usage},
      {{"list"}, ModeChoice::Usage},
      {{"--list", "--list"}, ModeChoice::List},
      // A value option takes the next argument whatever it is, so no flag is set here.
      {{"--device", "--list"}, ModeChoice::Usage},
      {{"--mode", "--run"}, ModeChoice::Usage},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const char* a : c.args) shown += std::string(a) + " ";
    EXPECT_EQ(chooseMode(parse(c.args)), c.expected) << shown;
  }
}

TEST(CommandLineTest, DefaultsWhenOnlyAFlagIsGiven) {
  const CommandLine line = parse({"--run"});
  EXPECT_TRUE(line.runFlag);
  EXPECT_FALSE(line.listFlag);
  EXPECT_FALSE(line.captureFlag);
  EXPECT_EQ(line.device, 0);
  EXPECT_EQ(line.modeId, "");
  EXPECT_EQ(line.channels, 2);
  EXPECT_EQ(line.connection, "");
  EXPECT_FALSE(line.syncFlag);
}

// --sync is a flag like the modes: matched whole, anywhere, and it chooses no mode itself.
TEST(CommandLineTest, SyncFlag) {
  EXPECT_TRUE(parse({"--run", "--sync"}).syncFlag);
  EXPECT_TRUE(parse({"--sync", "--device", "1", "--run"}).syncFlag);
  EXPECT_EQ(chooseMode(parse({"--sync"})), ModeChoice::Usage);
  // In the last list --mode takes --sync as its value, so the flag stays unset although the text
  // matches exactly.
  for (const auto& args : std::vector<std::vector<const char*>>{
           {"--run", "--SYNC"}, {"--run", "--sync=1"}, {"--run", "-sync"}, {"--run", "--mode", "--sync"}}) {
    EXPECT_FALSE(parse(args).syncFlag) << args.back();
  }
}

TEST(CommandLineTest, ValueOptions) {
  const CommandLine line = parse({"--mode", "Hp30", "--device", "0", "--channels", "8",
                                  "--connection", "hdmi", "--device", "1", "--run"});
  EXPECT_EQ(line.device, 1);  // the later value wins
  EXPECT_EQ(line.modeId, "Hp30");
  EXPECT_EQ(line.channels, 8);
  EXPECT_EQ(line.connection, "hdmi");
  EXPECT_TRUE(line.runFlag);

  // Taken unchanged, whatever they look like.
  EXPECT_EQ(parse({"--mode", "  h p\t"}).modeId, "  h p\t");
  EXPECT_EQ(parse({"--connection", "SDI"}).connection, "SDI");
  // The text --list has no leading digits and so reads as 0, which is also the default. The
  // listFlag check after it is what shows that the argument was consumed.
  EXPECT_EQ(parse({"--device", "--list"}).device, 0);
  EXPECT_FALSE(parse({"--device", "--list"}).listFlag);
}

TEST(CommandLineTest, ValueOptionAtTheEndIsSkipped) {
  for (const auto& args : std::vector<std::vector<const char*>>{
           {"--run", "--device"}, {"--run", "--mode"}, {"--run", "--channels"},
           {"--run", "--connection"}}) {
    // Each list holds --run and then the option under test, so args[1] names the failing option.
    const CommandLine line = parse(args);
    EXPECT_TRUE(line.runFlag) << args[1];
    EXPECT_EQ(line.device, 0) << args[1];
    EXPECT_EQ(line.modeId, "") << args[1];
    EXPECT_EQ(line.channels, 2) << args[1];
    EXPECT_EQ(line.connection, "") << args[1];
  }
  // An earlier value stays when the option is repeated at the end without one.
  EXPECT_EQ(parse({"--device", "4", "--run", "--device"}).device, 4);
}

TEST(CommandLineTest, UnknownArgumentsAreSkipped) {
  const CommandLine line = parse({"stray", "--verbose", "--run", "-d", "3", "--device", "2"});
  EXPECT_TRUE(line.runFlag);
  EXPECT_EQ(line.device, 2);
}

TEST(ParseIntTest, Table) {
  struct Case {
    const char* text;
    int32_t expected;
  };
  // One sign at most is read, directly before the digits, so "--3" and " - 3" give 0. Wrapping
  // keeps the low 32 bits: 4294967297 is 2^32 + 1 and gives 1, while 2147483648 is 2^31 and
  // becomes INT32_MIN.
  const std::vector<Case> cases = {
      {"0", 0},         {"1", 1},         {"abc", 0},        {"2x", 2},
      {"-1", -1},       {"+7", 7},        {"  12", 12},      {"\t\n\v\f\r5", 5},
      {"", 0},          {"-", 0},         {"+", 0},          {" - 3", 0},
      {"--3", 0},       {"007", 7},       {"3 4", 3},        {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      // Beyond 32 bits the number wraps instead of being refused.
      {"2147483648", INT32_MIN},        {"4294967296", 0},  {"4294967297", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(parseInt(c.text), c.expected) << '"' << c.text << '"';
}

TEST(ModeCodeTest, FourBytesOnly) {
  // The first character lands in the highest byte: H is 0x48, p 0x70, 3 0x33 and 0 0x30.
  EXPECT_EQ(modeCodeOf("Hp30"), 0x48703330u);
  EXPECT_EQ(modeCodeOf("hp30"), 0x68703330u);
  EXPECT_EQ(modeCodeOf("pal "), 0x70616C20u);
  EXPECT_EQ(modeCodeOf("\xff\x80\x01\x00"), 0x00u);  // stops at the zero: length 3
  // The explicit length makes this a four-byte view, and bytes outside printable ASCII are packed
  // like the others.
  EXPECT_EQ(modeCodeOf(std::string_view("\xff\x80\x01\x02", 4)), 0xFF800102u);
  EXPECT_EQ(modeCodeOf(""), 0u);
  EXPECT_EQ(modeCodeOf("Hp3"), 0u);
  EXPECT_EQ(modeCodeOf("Hp300"), 0u);
}

TEST(UsageLineTest, ExactText) {
  EXPECT_EQ(kUsageLine,
            "usage: cardbridge --list | --run --device N --mode ID [--channels 2] | --capture "
            "--device N\n");
}

}  // namespace

}  // namespace cardbridge
