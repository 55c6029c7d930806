// The real cardbridge against the C driver (tests/cdriver), whose interface tables are laid
// out from the driver's binary interface alone and shared with nothing in the bridge: what
// the host sees of --list, --run and --capture, and what the driver's record says it was
// asked, showed and played, under both driver generations. A wrong slot or a wrong
// argument ends the bridge with the driver's "cdriver: ..." line on standard error.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/cdriver/fnv.h"
#include "tests/support/child_process.h"
#include "tests/support/file_watch.h"
#include "tests/support/in_packet.h"
#include "tests/support/packet_stream.h"
#include "tests/support/patience.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildOptions;
using testsupport::ChildResult;
using testsupport::inPacket;

// A temporary folder for the driver's record and the sanitizer suppressions, removed with
// them.
class Scratch {
 public:
  Scratch() {
    char pattern[] = "/tmp/cdriver-process-XXXXXX";
    folder_ = ::mkdtemp(pattern) ? pattern : "/tmp";
    record_ = folder_ + "/record.txt";
    suppressions_ = folder_ + "/ubsan.supp";
    // The C driver's objects carry no C++ type information, so an undefined-behaviour
    // build's dynamic-type check ("vptr") fails on every call into them; it is a check of
    // the bridge's own objects, which the tests with the C++ driver keep doing. Every
    // other check stays on.
    std::ofstream(suppressions_) << "vptr:*\n";
  }
  ~Scratch() {
    ::unlink(record_.c_str());
    ::unlink(suppressions_.c_str());
    ::rmdir(folder_.c_str());
  }
  const std::string& record() const { return record_; }
  const std::string& suppressions() const { return suppressions_; }

  // The record's lines, each split into words.
  std::vector<std::vector<std::string>> lines() const {
    std::vector<std::vector<std::string>> all;
    std::ifstream in(record_);
    for (std::string line; std::getline(in, line);) {
      std::istringstream split(line);
      std::vector<std::string> words;
      for (std::string word; split >> word;) words.push_back(word);
      all.push_back(words);
    }
    return all;
  }
  // Only the lines whose first word is one of `events`, joined again.
  std::vector<std::string> calls(const std::vector<std::string>& events) const {
    std::vector<std::string> found;
    for (const auto& words : lines()) {
      if (words.empty() || std::find(events.begin(), events.end(), words[0]) == events.end()) {
        continue;
      }
      std::string line = words[0];
      for (size_t i = 1; i < words.size(); ++i) line += " " + words[i];
      found.push_back(line);
    }
    return found;
  }

 private:
  std::string folder_;
  std::string record_;
  std::string suppressions_;
};

std::string hex(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// The cards and record of the driver generation the test runs under.
class CDriverRun : public testing::TestWithParam<const char*> {
 protected:
  ChildOptions options(std::vector<std::string> args) const {
    ChildOptions o;
    o.args = std::move(args);
    o.unsetEnv = {"CARDSIM_SCENARIO", "CARDSIM_RECORD"};
    o.env["LD_LIBRARY_PATH"] = CDRIVER_DIR;
    o.env["CDRIVER_GENERATION"] = GetParam();
    o.env["CDRIVER_RECORD"] = scratch.record();
    const char* ubsan = std::getenv("UBSAN_OPTIONS");
    o.env["UBSAN_OPTIONS"] = std::string(ubsan && *ubsan ? std::string(ubsan) + ":" : "") +
                             "suppressions=" + scratch.suppressions();
    return o;
  }
  bool current() const { return std::string(GetParam()) == "16"; }

  Scratch scratch;
};

std::string generationName(const testing::TestParamInfo<const char*>& info) {
  return std::string("generation") + info.param;
}

class CDriverProcessTest : public CDriverRun {};
class CDriverProcessThreadsTest : public CDriverRun {};

INSTANTIATE_TEST_SUITE_P(Both, CDriverProcessTest, testing::Values("16", "15"), generationName);
INSTANTIATE_TEST_SUITE_P(Both, CDriverProcessThreadsTest, testing::Values("16", "15"),
                         generationName);

// ---------------------------------------------------------------------------
// --list
// ---------------------------------------------------------------------------

TEST_P(CDriverProcessTest, ListIsTheExactDocument) {
  const ChildResult result = testsupport::runChild(CARDBRIDGE_BIN, options({"--list"}));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitCode, 0);

  const std::string hp30 =
      R"({"id":"Hp30","name":"1080p30","width":1920,"height":1080,"fpsNum":30000,"fpsDen":1000,"interlaced":false})";
  const std::string hp50 =
      R"({"id":"hp50","name":"720p50","width":1280,"height":720,"fpsNum":50000,"fpsDen":1000,"interlaced":false})";
  const std::string hi50 =
      R"({"id":"Hi50","name":"1080i50","width":1920,"height":1080,"fpsNum":25000,"fpsDen":1000,"interlaced":true})";
  const std::string p23 =
      R"({"id":"23ps","name":"1080p23.98","width":1920,"height":1080,"fpsNum":24000,"fpsDen":1001,"interlaced":false})";
  // The older generation offers output and attributes only in their older revisions.
  const std::string older = current() ? "" : " (older driver)";
  const std::string seenTail = " [io=3, output ok" + older + "]";
  const std::string seenTail1 = " [io=2, output ok" + older + "]";
  const std::string document =
      R"({"ok":true,"devices":[)"
      R"({"index":0,"name":"C Driver Duplex","output":true,"input":true,"modes":[)" +
      hp30 + "," + hp50 + "," + hi50 + "," + p23 +
      R"(]},{"index":1,"name":"C \"Driver\" \\ Out Only","output":true,"input":false,"modes":[)" +
      hp50 + "," + p23 + R"(]}],"seen":["C Driver Duplex)" + seenTail +
      R"(","C \"Driver\" \\ Out Only)" + seenTail1 + "\"]}\n";
  EXPECT_EQ(result.out, document);
}

// ---------------------------------------------------------------------------
// --capture on a card without input
// ---------------------------------------------------------------------------

TEST_P(CDriverProcessTest, CaptureOnTheOutputOnlyCardIsRefused) {
  const ChildResult result =
      testsupport::runChild(CARDBRIDGE_BIN, options({"--capture", "--device", "1"}));
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(result.out,
            testsupport::statusPacketBytes(
                R"({"state":"error","error":"That device is not connected or cannot capture."})"));
  EXPECT_EQ(result.err, "");
  // The card was there and was asked for its input in both revisions: only card 1 refuses
  // the older one.
  const std::vector<std::string> refusals = scratch.calls({"no-interface"});
  EXPECT_NE(std::find(refusals.begin(), refusals.end(),
                      "no-interface IDeckLink IDeckLinkInput_v15_3_1"),
            refusals.end());
}

// ---------------------------------------------------------------------------
// --run
// ---------------------------------------------------------------------------

TEST_P(CDriverProcessThreadsTest, RunPlaysTheFedPictureAndSound) {
  constexpr size_t kFrameBytes = 1920 * 1080 * 4;
  std::string picture(kFrameBytes, '\0');
  for (size_t i = 0; i < kFrameBytes; i += 4) {
    picture[i] = '\x30';      // B
    picture[i + 1] = '\x60';  // G
    picture[i + 2] = '\x90';  // R
    picture[i + 3] = '\xFF';  // A
  }
  // 0.3 s of one stereo sample frame over and over, so any stretch of it has a known sum.
  const std::array<int16_t, 2> sampleFrame = {1200, -3400};
  constexpr size_t kSoundFrames = 14400;
  std::string sound(kSoundFrames * 4, '\0');
  for (size_t i = 0; i < kSoundFrames; ++i) std::memcpy(&sound[i * 4], sampleFrame.data(), 4);

  ChildOptions o = options({"--run", "--device", "0", "--mode", "Hp30"});
  o.keepStdinOpen = true;
  testsupport::Child bridge(CARDBRIDGE_BIN, o);
  const std::vector<std::string> first = bridge.waitForLines(1, testsupport::kPatience);
  ASSERT_EQ(first.size(), 1u) << bridge.err();
  const std::string pictureSum = hex(cd_fnv1a64(CD_FNV_START, picture.data(), picture.size()));
  // The frames the driver showed with the fed picture, and how much of the fed sound it
  // played whole and unchanged.
  auto played = [&] {
    std::pair<int, size_t> tally{0, 0};
    for (const auto& words : scratch.lines()) {
      if (words.size() == 4 && words[0] == "frame") tally.first += words[2] == pictureSum;
      if (words.size() == 4 && words[0] == "audio" && words[3] == "sound") {
        const size_t frames = std::stoul(words[1]);
        uint64_t sum = CD_FNV_START;
        for (size_t i = 0; i < frames; ++i) sum = cd_fnv1a64(sum, sampleFrame.data(), 4);
        if (words[2] == hex(sum)) tally.second += frames;
      }
    }
    return tally;
  };
  for (int i = 0; i < 7; ++i) {
    ASSERT_TRUE(bridge.write(inPacket(1, picture)));
    ASSERT_TRUE(bridge.write(inPacket(2, sound)));
    std::this_thread::sleep_for(300ms);  // a host that sends 0.3 s at a time, in time
  }
  // Two seconds of the picture and the sound were fed. A sanitizer build on a busy machine
  // plays only part of it, later: wait until some of each has come out.
  testsupport::FileWatch(scratch.record()).waitUntil(
      [&] {
        const auto p = played();
        return p.first >= 3 && p.second >= 12000;
      },
      testsupport::kPatience);
  bridge.closeStdin();
  const ChildResult result = bridge.wait(testsupport::kPatience);

  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(testsupport::splitLines(result.out),
            (std::vector<std::string>{R"({"state":"running","width":1920,"height":1080,"audio":true})",
                                      R"({"state":"stopped"})"}));

  EXPECT_EQ(scratch.calls({"video-callback", "audio-callback", "enable-video-output",
                           "enable-audio-output", "audio-preroll", "start-playback",
                           "playback-stopped", "stop-playback", "disable-video-output",
                           "disable-audio-output"}),
            (std::vector<std::string>{
                // Both callback faces share the player's one count, which starts at 1.
                "video-callback set refs=2", "audio-callback set refs=3",
                "enable-video-output Hp30", "enable-audio-output 2", "audio-preroll begin",
                "audio-preroll end buffered=4800", "start-playback Hp30 queued=4 buffered=4800",
                "playback-stopped", "stop-playback", "disable-video-output",
                "disable-audio-output", "video-callback none", "audio-callback none"}));

  // Every frame was made over the bridge's own picture (the driver checked the buffer's
  // table, size and access when it was handed over), none of the driver's memory.
  const std::vector<std::string> made = scratch.calls({"frame-with-buffer"});
  EXPECT_GE(made.size(), 4u);
  EXPECT_EQ(std::count(made.begin(), made.end(), "frame-with-buffer 1920x1080"),
            static_cast<std::ptrdiff_t>(made.size()));

  // Frames in display order, from 0; the four prerolled ones black, later ones the fed
  // picture or black, never anything else.
  const std::string blackSum = hex(cd_fnv1a64(CD_FNV_START, std::string(kFrameBytes, '\0').data(), kFrameBytes));
  int64_t expectedIndex = 0;
  for (const auto& words : scratch.lines()) {
    if (words.size() == 4 && words[0] == "frame") {
      EXPECT_EQ(words[1], std::to_string(expectedIndex++));
      const bool black = words[3] == "black";
      EXPECT_EQ(words[2], black ? blackSum : pictureSum) << words[1];
      if (std::stoll(words[1]) < 4) {
        EXPECT_TRUE(black) << words[1];
      }
    }
  }
  // Some of each came out whole and unchanged, and no more sound than was fed.
  const auto [pictures, matchedSound] = played();
  EXPECT_GE(pictures, 3);
  EXPECT_GE(matchedSound, 12000u);
  EXPECT_LE(matchedSound, 7 * kSoundFrames);
}

// ---------------------------------------------------------------------------
// --capture
// ---------------------------------------------------------------------------

std::array<int, 4> pixelAt(const testsupport::OutPacket& p, uint32_t x, uint32_t y) {
  const size_t at = (static_cast<size_t>(y) * p.wordA + x) * 4;
  return {static_cast<uint8_t>(p.payload[at]), static_cast<uint8_t>(p.payload[at + 1]),
          static_cast<uint8_t>(p.payload[at + 2]), static_cast<uint8_t>(p.payload[at + 3])};
}

TEST_P(CDriverProcessThreadsTest, CaptureFollowsTheFormatChangeAndPassesBarsAndSound) {
  ChildOptions o = options({"--capture", "--device", "0", "--connection", "hdmi"});
  o.keepStdinOpen = true;
  testsupport::Child bridge(CARDBRIDGE_BIN, o);
  // Five 1080p30 frames, the change to 720p50, then frames in it for a second and a half
  // or more: until at least ten of them have come, which a sanitizer build may take a while
  // to get to.
  const auto started = std::chrono::steady_clock::now();
  auto framesIn720 = [&] {
    int n = 0;
    for (const auto& words : scratch.lines()) n += words.size() > 2 && words[0] == "input-frame" && words[2] == "hp50";
    return n;
  };
  testsupport::FileWatch(scratch.record()).waitUntil(
      [&] { return std::chrono::steady_clock::now() >= started + 1500ms && framesIn720() >= 10; },
      testsupport::kPatience);
  bridge.closeStdin();
  const ChildResult result = bridge.wait(testsupport::kPatience);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitCode, 0);

  const testsupport::PacketStream stream = testsupport::splitPackets(result.out);
  ASSERT_EQ(stream.problem, "") << stream.summary();
  // The first frame may reach the host before "running" does; everything else is in order.
  std::vector<std::string> statuses = stream.statuses();
  const std::string running = R"({"state":"running"})";
  const std::string modeSignal = R"({"state":"signal","mode":"720p50","width":1280,"height":720})";
  const auto runningAt = std::find(statuses.begin(), statuses.end(), running);
  const auto modeAt = std::find(statuses.begin(), statuses.end(), modeSignal);
  ASSERT_NE(runningAt, statuses.end()) << stream.summary();
  EXPECT_LT(runningAt - statuses.begin(), modeAt - statuses.begin()) << stream.summary();
  statuses.erase(runningAt);
  EXPECT_EQ(statuses, (std::vector<std::string>{R"({"state":"signal"})", modeSignal,
                                                R"({"state":"stopped"})"}));

  EXPECT_EQ(scratch.calls({"set-int", "input-callback", "enable-video-input", "enable-audio-input",
                           "start-streams", "format-change", "pause-streams", "flush-streams",
                           "stop-streams", "disable-video-input", "disable-audio-input"}),
            (std::vector<std::string>{
                "set-int vicn 2", "input-callback set refs=2", "enable-video-input Hp30 1",
                "enable-audio-input 48000 16 2", "start-streams", "format-change hp50",
                "pause-streams", "enable-video-input hp50 1", "flush-streams",
                "start-streams (resumed)", "stop-streams", "disable-video-input",
                "disable-audio-input", "input-callback none"}));

  // Pictures: the bars in RGBA, first at 1920x1080, after the change at 1280x720. The
  // bridge's integer conversion may land a step or two off the ideal values.
  const std::vector<std::array<int, 4>> bars = {
      {255, 255, 255, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
  size_t large = 0, small = 0;
  for (const auto& p : stream.packets) {
    if (p.type != testsupport::kVideoPacket) continue;
    const bool is1080 = p.wordA == 1920 && p.wordB == 1080;
    ASSERT_TRUE(is1080 || (p.wordA == 1280 && p.wordB == 720)) << p.wordA << "x" << p.wordB;
    EXPECT_FALSE(small > 0 && is1080) << "a 1080p picture after the change";
    (is1080 ? large : small)++;
    for (int bar = 0; bar < 5; ++bar) {
      const uint32_t x = bar < 4 ? p.wordA / 4 * static_cast<uint32_t>(bar) + p.wordA / 8 : p.wordA / 2;
      const uint32_t y = bar < 4 ? p.wordB / 4 : p.wordB * 3 / 4;
      const std::array<int, 4> want = bar < 4 ? bars[static_cast<size_t>(bar)] : std::array<int, 4>{0, 0, 0, 255};
      const std::array<int, 4> got = pixelAt(p, x, y);
      for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(got[static_cast<size_t>(c)], want[static_cast<size_t>(c)], 3)
            << "bar " << bar << " component " << c << " at " << p.wordA << "x" << p.wordB;
      }
    }
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GE(large, 3u);
  EXPECT_GE(small, 3u);

  // Sound: every frame's share, in order, unchanged: the driver's pattern from its start.
  std::string heard;
  for (const auto& p : stream.packets) {
    if (p.type == testsupport::kAudioPacket) heard += p.payload;
  }
  size_t delivered = 0;
  for (const auto& words : scratch.lines()) {
    if (words.size() == 5 && words[0] == "input-frame") delivered += std::stoul(words[4].substr(6));
  }
  ASSERT_EQ(heard.size(), delivered * 4);
  for (size_t i = 0; i < delivered; ++i) {
    int16_t lr[2];
    std::memcpy(lr, heard.data() + i * 4, 4);
    const auto left = static_cast<int16_t>(static_cast<uint16_t>(i * 37));
    const auto right = static_cast<int16_t>(static_cast<uint16_t>(i * 37 + 32768));
    if (lr[0] != left || lr[1] != right) {
      ADD_FAILURE() << "sound differs at sample frame " << i;
      break;
    }
  }
}

}  // namespace
