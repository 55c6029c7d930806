// The real framepipe with --slots around a stand-in bridge (fake_bridge.cpp): pictures go
// through the shared picture file and come out exactly as read, slots are reused only
// once freed, the bridge's lines come back less the free lines, and every way a run can
// end gives its exit status and message.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/child_process.h"
#include "tests/host/tool_streams.h"

namespace framepipe {

namespace {

using testsupport::ChildOptions;
using testsupport::ChildResult;
using testsupport::runChild;

constexpr uint32_t kWidth = 64, kHeight = 32;
constexpr size_t kPictureBytes = size_t{kWidth} * kHeight * 4;
constexpr size_t kSoundBytes = 1920 * 2;  // mono at 25 pictures a second
const std::string kSize = "64x32";

std::string fnv(const std::string& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (const char c : bytes) h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  char text[17];
  std::snprintf(text, sizeof text, "%016lx", static_cast<unsigned long>(h));
  return text;
}

struct SlotRun {
  ChildResult result;
  std::vector<std::string> record;  // the stand-in's record, line by line
};

// framepipe pack --slots `slots` (and `packArgs`) around the stand-in with `bridgeArgs`,
// the video on standard input and `audio` as mono sound.
SlotRun pack(uint32_t slots, const std::vector<std::string>& bridgeArgs, const std::string& video,
         const std::string& audio, const std::vector<std::string>& packArgs = {}) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("a.pcm"), audio);
  ChildOptions options;
  options.args = {"pack", "--size", kSize, "--rate", "25", "--audio", dir.file("a.pcm"),
                  "--channels", "1", "--slots", std::to_string(slots), "--", FAKE_BRIDGE_BIN,
                  "--size", kSize, "--record", dir.file("record")};
  options.args.insert(options.args.begin() + 1, packArgs.begin(), packArgs.end());
  options.args.insert(options.args.end(), bridgeArgs.begin(), bridgeArgs.end());
  options.stdinData = video;
  SlotRun run;
  run.result = runChild(FRAMEPIPE_BIN, options);
  run.record = testsupport::splitLines(testsupport::readFile(dir.file("record")));
  return run;
}

std::string picturesOf(size_t count, uint32_t seed) {
  return testsupport::bytePattern(count * kPictureBytes, seed);
}

// The record less its first two lines (arguments and file), with the slot numbers taken
// out into `slots`.
std::vector<std::string> packetsSeen(const std::vector<std::string>& record,
                                     std::vector<uint32_t>* slots) {
  std::vector<std::string> seen;
  for (size_t i = 2; i < record.size(); ++i) {
    std::istringstream words(record[i]);
    std::string kind, first, second;
    words >> kind >> first >> second;
    if (kind == "picture") {
      slots->push_back(static_cast<uint32_t>(std::stoul(first)));
      seen.push_back("picture " + second);
    } else {
      seen.push_back(record[i]);
    }
  }
  return seen;
}

TEST(SlotsProcessThreadsTest, PicturesAndSoundGoThroughTheSlots) {
  struct Case {
    uint32_t slots;
    size_t hold;        // pictures the stand-in keeps before freeing one
    int exitCode;       // the stand-in's, which framepipe passes on
    size_t longLine;    // an extra status line this long (0: none)
  };
  const Case cases[] = {{2, 1, 0, 0}, {3, 2, 5, 70000}, {64, 1, 0, 0}, {64, 60, 0, 0}};
  const size_t count = 12;
  const std::string video = picturesOf(count, 7);
  const std::string audio = testsupport::bytePattern(count * kSoundBytes, 8);
  std::vector<std::string> expected;
  for (size_t i = 0; i < count; ++i) {
    expected.push_back("picture " + fnv(video.substr(i * kPictureBytes, kPictureBytes)));
    expected.push_back("sound " + std::to_string(kSoundBytes) + " " +
                       fnv(audio.substr(i * kSoundBytes, kSoundBytes)));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE("slots " + std::to_string(c.slots) + ", held " + std::to_string(c.hold));
    std::vector<std::string> args = {"--hold", std::to_string(c.hold), "--exit",
                                     std::to_string(c.exitCode), "--note", "hello"};
    if (c.longLine > 0) {
      args.push_back("--long-line");
      args.push_back(std::to_string(c.longLine));
    }
    const SlotRun run = pack(c.slots, args, video, audio);
    EXPECT_EQ(run.result.exitCode, c.exitCode) << run.result.err;
    EXPECT_EQ(run.result.err, "");
    // The bridge's lines, whole and in order, without the free lines.
    std::string lines = "{\"state\":\"running\"}\n{\"state\":\"note\",\"text\":\"hello\"}\n";
    if (c.longLine > 0) lines += "{\"state\":\"note\",\"text\":\"" + std::string(c.longLine, 'x') + "\"}\n";
    lines += "{\"state\":\"stopped\"}\n";
    EXPECT_TRUE(run.result.out == lines) << run.result.out.substr(0, 300);

    ASSERT_GE(run.record.size(), 2u);
    // Its own arguments first, then the picture file; sealed every way framepipe seals it.
    const std::string args0 = "args --size " + kSize + " --record ";
    EXPECT_EQ(run.record[0].rfind(args0, 0), 0u) << run.record[0];
    EXPECT_NE(run.record[0].find(" --picture-fd "), std::string::npos) << run.record[0];
    EXPECT_EQ(run.record[0].rfind(" --picture-fd "), run.record[0].find(" --picture-fd "));
    EXPECT_EQ(run.record[1], "file seals=" + std::to_string(F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) +
                                 " slots=" + std::to_string(c.slots));
    // Every picture through a slot, none in the stream, none into a slot still held.
    std::vector<uint32_t> slots;
    EXPECT_EQ(packetsSeen(run.record, &slots), expected);
    for (const uint32_t slot : slots) EXPECT_LT(slot, c.slots);
  }
}

TEST(SlotsProcessThreadsTest, HowARunEnds) {
  const std::string video = picturesOf(6, 3);
  const std::string audio = testsupport::bytePattern(6 * kSoundBytes, 4);
  const std::string ended = std::string("framepipe: ") + FAKE_BRIDGE_BIN +
                            " ended before the whole stream was sent (";
  struct Case {
    const char* what;
    uint32_t slots;
    std::vector<std::string> bridgeArgs;
    std::string video;
    int exitCode;
    std::string errStart;  // standard error starts so
    size_t pictures;       // pictures the stand-in saw
  };
  const Case cases[] = {
      // The stand-in takes three pictures, frees none and goes: pack must not wait on.
      {"never frees", 3, {"--never-free", "--stop-after", "3"}, video, 1,
       ended + "exit status 0; ", 3},
      {"ends early", 3, {"--stop-after", "1", "--exit", "4"}, video, 4,
       ended + "exit status 4; ", 1},
      {"killed", 3, {"--stop-after", "2", "--die", "9"}, video, 128 + 9,
       ended + "killed by signal 9; ", 2},
      {"picture cut short", 2, {}, video.substr(0, 2 * kPictureBytes + 5), 1,
       "framepipe: the video ends inside picture 3: 5 of its 8192 bytes (64x32 BGRA) "
       "arrived; it was not sent\n",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SlotRun run = pack(c.slots, c.bridgeArgs, c.video, audio);
    EXPECT_EQ(run.result.exitCode, c.exitCode);
    EXPECT_EQ(run.result.err.rfind(c.errStart, 0), 0u) << run.result.err;
    EXPECT_EQ(run.result.err.find('\n'), run.result.err.size() - 1) << "one line";
    EXPECT_EQ(run.result.out.rfind("{\"state\":\"running\"}\n", 0), 0u) << run.result.out;
    EXPECT_FALSE(run.result.timedOut);
    // Only slots and sound reached the stand-in: no slot named while it held it.
    std::vector<uint32_t> slots;
    for (const auto& seen : packetsSeen(run.record, &slots)) {
      EXPECT_TRUE(seen.rfind("picture ", 0) == 0 || seen.rfind("sound ", 0) == 0) << seen;
    }
    EXPECT_EQ(slots.size(), c.pictures);
  }
}

// Following the card's clock, with clock lines from the start and mid-stream (one of them
// not a clock line after all): the stream and the bridge's lines are as without it.
TEST(SlotsProcessThreadsTest, FollowingTheClockKeepsTheStreamAndTheLines) {
  const size_t count = 12;
  const std::string video = picturesOf(count, 5);
  const std::string audio = testsupport::bytePattern(count * kSoundBytes, 6);
  const std::string clock37 =
      R"({"state":"clock","ppm":37.0,"reference":"locked","silence":0,"cut":0,"unshown":0})";
  const std::string clockSlow =
      R"({"state":"clock","ppm":-1000.4,"reference":"unlocked","silence":480,"cut":0,"unshown":1,"more":{}})";
  const std::string notClock = R"({"state":"clock","ppm":"fast"})";
  const SlotRun run = pack(4, {"--line-after", "0", clock37, "--line-after", "3", clockSlow,
                               "--line-after", "5", notClock},
                           video, audio, {"--realtime", "--follow-clock"});
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  EXPECT_EQ(run.result.err, "");
  EXPECT_EQ(run.result.out, "{\"state\":\"running\"}\n" + clock37 + "\n" + clockSlow + "\n" +
                                notClock + "\n{\"state\":\"stopped\"}\n");
  std::vector<std::string> expected;
  for (size_t i = 0; i < count; ++i) {
    expected.push_back("picture " + fnv(video.substr(i * kPictureBytes, kPictureBytes)));
    expected.push_back("sound " + std::to_string(kSoundBytes) + " " +
                       fnv(audio.substr(i * kSoundBytes, kSoundBytes)));
  }
  std::vector<uint32_t> slots;
  EXPECT_EQ(packetsSeen(run.record, &slots), expected);
}

TEST(SlotsProcessThreadsTest, ACommandThatCannotStart) {
  ChildOptions options;
  options.args = {"pack", "--size", kSize, "--rate", "25", "--slots", "2", "--",
                  "/nonexistent/bridge", "--run"};
  options.stdinData = picturesOf(2, 1);
  const ChildResult result = runChild(FRAMEPIPE_BIN, options);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "framepipe: cannot start /nonexistent/bridge: No such file or directory\n");
  EXPECT_EQ(result.out, "");
}

}  // namespace

}  // namespace framepipe
