/*
 * Checks the command-line parser by value: a test hands parseCommandLine a list of words without
 * the program's name and compares the structure that comes back. The kind says which part of that
 * structure counts: the pack options, the unpack options, or the problem text of a usage error.
 * Tests of accepted lines assert the kind first and print the problem if it is wrong, because the
 * options mean nothing after a usage error. Refused lines sit in tables that pair the words with
 * the exact message expected.
 */
#include "framepipe/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace framepipe {

namespace {

using Args = std::vector<std::string>;

// Brackets keep word borders visible in a failure message: {"pack", "--video", ""} becomes
// [pack][--video][], where plain joining would hide the empty word.
std::string shown(const Args& args) {
  std::string text;
  for (const auto& a : args) text += "[" + a + "]";
  return text;
}

TEST(OptionsTest, PackOptionsInAnyOrder) {
  // The order is mixed on purpose: flags without a value stand between options that take one, so a
  // flag that swallowed the next word would spoil the fields checked below.
  const auto line = parseCommandLine({"pack", "--realtime", "--audio", "a.pcm", "--rate",
                                      "30000/1001", "--channels", "6", "--size", "1920x1080",
                                      "--copy", "--video", "v.raw"});
  ASSERT_EQ(line.kind, CommandLine::Kind::Pack) << line.problem;
  EXPECT_EQ(line.pack.width, 1920u);
  EXPECT_EQ(line.pack.height, 1080u);
  EXPECT_EQ(line.pack.rate.num, 30000u);
  EXPECT_EQ(line.pack.rate.den, 1001u);
  EXPECT_EQ(line.pack.videoPath, "v.raw");
  EXPECT_EQ(line.pack.audioPath, "a.pcm");
  EXPECT_EQ(line.pack.channels, 6u);
  EXPECT_TRUE(line.pack.realtime);
  EXPECT_TRUE(line.pack.copy);
}

TEST(OptionsTest, PackDefaultsAndRepeats) {
  // A repeated option is no error and the last one wins, so 4x4 gives way to 8x2. Options left out
  // keep their defaults: "-" as the video path stands for standard input, and an empty audio path
  // means no sound was asked for.
  const auto line = parseCommandLine({"pack", "--size", "4x4", "--rate", "25", "--size", "8x2"});
  ASSERT_EQ(line.kind, CommandLine::Kind::Pack) << line.problem;
  EXPECT_EQ(line.pack.width, 8u);
  EXPECT_EQ(line.pack.height, 2u);
  EXPECT_EQ(line.pack.videoPath, "-");
  EXPECT_EQ(line.pack.audioPath, "");
  EXPECT_EQ(line.pack.channels, 2u);
  EXPECT_FALSE(line.pack.realtime);
  EXPECT_FALSE(line.pack.copy);
}

// Everything after "--" is the bridge's, --help included.
TEST(OptionsTest, PackWithSlotsTakesTheCommandAsItIs) {
  // The words after the first "--" would change the result if they were still parsed: --size would
  // take --help as its value, or --help would turn the line into a help request. The width must
  // therefore stay 4. The first "--" is dropped as the separator, while the last one is an
  // ordinary word of the command.
  const auto line = parseCommandLine({"pack", "--slots", "8", "--size", "4x4", "--rate", "25",
                                      "--", "cardbridge", "--run", "--size", "--help", "--"});
  ASSERT_EQ(line.kind, CommandLine::Kind::Pack) << line.problem;
  EXPECT_EQ(line.pack.slots, 8u);
  EXPECT_EQ(line.pack.width, 4u);
  EXPECT_EQ(line.pack.command, (Args{"cardbridge", "--run", "--size", "--help", "--"}));
  // Zero slots and an empty command together are the plain form of pack, with no child to start.
  const auto plain = parseCommandLine({"pack", "--size", "4x4", "--rate", "25"});
  EXPECT_EQ(plain.pack.slots, 0u);
  EXPECT_TRUE(plain.pack.command.empty());
}

// The clock lines come from the bridge as pack's child, and only a paced run can follow them.
TEST(OptionsTest, FollowClockNeedsTheBridgeAsChildAndRealtime) {
  // --follow-clock stands before the options it depends on, so its needs can be judged only once
  // the whole line has been read.
  const auto line = parseCommandLine({"pack", "--follow-clock", "--size", "4x4", "--rate", "25",
                                      "--slots", "4", "--realtime", "--", "cardbridge", "--run"});
  ASSERT_EQ(line.kind, CommandLine::Kind::Pack) << line.problem;
  EXPECT_TRUE(line.pack.followClock);
  EXPECT_TRUE(line.pack.realtime);
  EXPECT_FALSE(parseCommandLine({"pack", "--size", "4x4", "--rate", "25", "--realtime"})
                   .pack.followClock);
  // The first two rows each lack one of the two needs and meet the other, which pins the message
  // to the missing one. The third shows that the option belongs to pack alone.
  const std::vector<std::pair<Args, std::string>> cases = {
      {{"pack", "--size", "2x2", "--rate", "25", "--realtime", "--follow-clock"},
       "--follow-clock needs --slots N -- COMMAND (it reads the bridge's lines)"},
      {{"pack", "--size", "2x2", "--rate", "25", "--follow-clock", "--slots", "4", "--", "b"},
       "--follow-clock needs --realtime"},
      {{"unpack", "--follow-clock"}, "unknown option '--follow-clock'"},
  };
  for (const auto& [args, problem] : cases) {
    const auto usage = parseCommandLine(args);
    EXPECT_EQ(usage.kind, CommandLine::Kind::Usage) << shown(args);
    EXPECT_EQ(usage.problem, problem) << shown(args);
  }
}

TEST(OptionsTest, UnpackOptions) {
  // Sending the pixels to "-" is accepted here because the sound goes to a named file; two outputs
  // on "-" are refused in UsageProblems.
  const auto line = parseCommandLine({"unpack", "--png-dir", "shots", "--every", "30", "--wav",
                                      "s.wav", "--rgba", "-", "--input", "cap.bin"});
  ASSERT_EQ(line.kind, CommandLine::Kind::Unpack) << line.problem;
  EXPECT_EQ(line.unpack.inputPath, "cap.bin");
  EXPECT_EQ(line.unpack.pngDir, "shots");
  EXPECT_EQ(line.unpack.every, 30u);
  EXPECT_EQ(line.unpack.wavPath, "s.wav");
  EXPECT_EQ(line.unpack.rgbaPath, "-");

  // unpack alone is a complete command: it reads standard input, and no output has to be named.
  const auto bare = parseCommandLine({"unpack"});
  ASSERT_EQ(bare.kind, CommandLine::Kind::Unpack);
  EXPECT_EQ(bare.unpack.inputPath, "-");
  EXPECT_EQ(bare.unpack.every, 1u);
  EXPECT_TRUE(bare.unpack.rgbaPath.empty() && bare.unpack.pngDir.empty() &&
              bare.unpack.wavPath.empty());
}

TEST(OptionsTest, HelpWinsAnywhere) {
  // Two of these lines are also wrong: "x" is no number for --every, and "nonsense" is no command.
  // Help still wins, so the parser must not settle on a usage error before it has looked for a
  // later --help or -h. The search ends at "--", as the test with slots shows.
  for (const Args& args : {Args{"--help"}, Args{"-h"}, Args{"pack", "--help"},
                           Args{"unpack", "--every", "x", "-h"}, Args{"nonsense", "--help"}}) {
    EXPECT_EQ(parseCommandLine(args).kind, CommandLine::Kind::Help) << shown(args);
  }
}

TEST(OptionsTest, UsageProblems) {
  // Messages are compared in full, so a new wording has to be changed here too. Limits are tried
  // just outside the range: 0 and 16385 for a side of 1 to 16384, 0 and 65 for 1 to 64 channels, 1
  // and 65 for 2 to 64 slots. Some rows depend on defaults or order: --audio "-" clashes because
  // the video already defaults to standard input, and a --rate placed after "--" belongs to the
  // command, so pack still lacks its rate.
  const std::vector<std::pair<Args, std::string>> cases = {
      {{}, "no command given"},
      {{"play"}, "unknown command 'play'"},
      {{"--size"}, "unknown command '--size'"},
      {{"pack", "--rate", "25"}, "pack needs --size WxH"},
      {{"pack", "--size", "2x2"}, "pack needs --rate N[/D]"},
      {{"pack", "--size"}, "--size needs a value"},
      {{"pack", "--size", "2x2", "--rate", "25", "--fast"}, "unknown option '--fast'"},
      {{"pack", "--size", "2x2", "--rate", "25", "extra"}, "unexpected argument 'extra'"},
      {{"pack", "--size", "2x2", "--rate", "25", "-"}, "unexpected argument '-'"},
      {{"pack", "--size", "0x2", "--rate", "25"},
       "--size must be WIDTHxHEIGHT, each from 1 to 16384, not '0x2'"},
      {{"pack", "--size", "16385x1", "--rate", "25"},
       "--size must be WIDTHxHEIGHT, each from 1 to 16384, not '16385x1'"},
      {{"pack", "--size", "1920", "--rate", "25"},
       "--size must be WIDTHxHEIGHT, each from 1 to 16384, not '1920'"},
      {{"pack", "--size", "1920X1080", "--rate", "25"},
       "--size must be WIDTHxHEIGHT, each from 1 to 16384, not '1920X1080'"},
      {{"pack", "--size", "2x2", "--rate", "29.97"},
       "--rate must be N or N/D with whole numbers from 1 to 1000000, not '29.97'"},
      {{"pack", "--size", "2x2", "--rate", "25", "--audio", "a", "--channels", "0"},
       "--channels must be from 1 to 64, not '0'"},
      {{"pack", "--size", "2x2", "--rate", "25", "--audio", "a", "--channels", "65"},
       "--channels must be from 1 to 64, not '65'"},
      {{"pack", "--size", "2x2", "--rate", "25", "--channels", "2"}, "--channels needs --audio"},
      {{"pack", "--size", "2x2", "--rate", "25", "--audio", "-"},
       "--video and --audio cannot both read standard input"},
      {{"pack", "--size", "2x2", "--rate", "25", "--video", ""}, "--video needs a file name"},
      {{"pack", "--size", "2x2", "--rate", "25", "--slots", "1", "--", "b"},
       "--slots must be from 2 to 64, not '1'"},
      {{"pack", "--size", "2x2", "--rate", "25", "--slots", "65", "--", "b"},
       "--slots must be from 2 to 64, not '65'"},
      {{"pack", "--size", "2x2", "--rate", "25", "--slots", "4"}, "--slots needs a command after --"},
      {{"pack", "--size", "2x2", "--rate", "25", "--", "b"}, "a command after -- needs --slots N"},
      {{"pack", "--size", "2x2", "--rate", "25", "--slots", "4", "--"},
       "-- needs a command after it"},
      {{"pack", "--size", "2x2", "--rate", "25", "--copy", "--slots", "4", "--", "b"},
       "--copy and --slots do not go together"},
      {{"pack", "--size", "2x2", "--slots", "4", "--", "b", "--rate", "25"},
       "pack needs --rate N[/D]"},
      {{"unpack", "--every", "2"}, "--every needs --png-dir"},
      {{"unpack", "--png-dir", "d", "--every", "0"},
       "--every must be a whole number from 1 up, not '0'"},
      {{"unpack", "--rgba", "-", "--wav", "-"},
       "--rgba and --wav cannot both write standard output"},
      {{"unpack", "--wav"}, "--wav needs a value"},
      {{"unpack", "--realtime"}, "unknown option '--realtime'"},
  };
  // EXPECT instead of ASSERT lets the loop go on after a bad row, so one run shows every row that
  // fails.
  for (const auto& [args, problem] : cases) {
    const auto line = parseCommandLine(args);
    EXPECT_EQ(line.kind, CommandLine::Kind::Usage) << shown(args);
    EXPECT_EQ(line.problem, problem) << shown(args);
  }
}

TEST(OptionsTest, UsageAndHelpTexts) {
  // rfind with position 0 can match only at the very start, which makes this a prefix test.
  EXPECT_EQ(usageText().rfind("usage: framepipe pack ", 0), 0u);
  EXPECT_EQ(usageText().back(), '\n');
  EXPECT_NE(helpText().find("framepipe unpack"), std::string_view::npos);
  EXPECT_EQ(helpText().back(), '\n');
}

}  // namespace

}  // namespace framepipe
