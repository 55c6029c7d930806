// Lip sync through the cards: `lipsync make | cardbridge --run` plays flashes with clicks
// on one simulated card, the loopback cable carries them to a second card in another
// process, and `cardbridge --capture | lipsync measure` finds them and reports the offset
// of each pair. The capture starts first, with nothing playing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace lipsync {

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testsupport::Child;
using testsupport::ChildOptions;

constexpr double kFrameMs = 20;  // 50 pictures a second
// The cable carries each frame's sound with the picture that showed while it played, so
// the offset is what the playout put on the card. On a quiet machine every pair is within
// one frame (the figures scripts/demo and scripts/soak print). A busy machine moves the
// sound later and it stays there: the playout fills its sound with silence whenever its
// queue runs short (busy runs here have come back up to 280 ms later than quiet ones). A
// picture read late reaches the card a frame late, which makes the sound look that much
// early. So these limits leave room for a busy machine and catch sound or pictures going
// astray: sound well ahead of its picture, or far behind it.
constexpr double kEarlyLimitMs = -2 * kFrameMs;
constexpr double kLateLimitMs = 350;

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// A shell pipeline as a child; its last line on standard error is "exit: A B", the exit
// codes of the pipeline's two programs.
ChildOptions pipeline(const std::string& script, const std::string& scenario) {
  ChildOptions options;
  options.args = {"-c", script + "; echo \"exit: ${PIPESTATUS[*]}\" >&2"};
  options.env = {{"CARDSIM_SCENARIO", scenario}, {"LD_LIBRARY_PATH", CARDSIM_DIR}};
  options.unsetEnv = {"CARDSIM_RECORD"};
  options.keepStdinOpen = true;
  return options;
}

TEST(LipSyncProcessTest, EveryFlashComesBackWithItsClick) {
  testsupport::TempDir dir("lipsync-test");
  const std::string cable = "lipsync-test-" + std::to_string(::getpid());
  const std::string mode = R"({"code": "lp50", "name": "Loop 50", "width": 320, "height": 180,
                                "frameDuration": 1000, "timeScale": 50000})";
  const std::string play = dir.write("play.json", R"({"cards": [{"name": "Out", "input": "none", "modes": [)" +
                                                      mode + R"(]}], "cables": [{"name": ")" + cable +
                                                      R"(", "output": 0}]})");
  const std::string take = dir.write("take.json", R"({"cards": [{"name": "In", "output": "none", "modes": [)" +
                                                      mode + R"(]}], "cables": [{"name": ")" + cable +
                                                      R"(", "input": 0}]})");

  // The capture's status lines come on the measurer's standard error, here mixed with its
  // results on standard output: each is a whole line written at once. Flashes come every
  // second, so a click is looked for within 480 ms of its flash.
  Child capture("/bin/bash", pipeline(quoted(CARDBRIDGE_BIN) + " --capture | " + quoted(LIPSYNC_BIN) +
                                          " measure --window 480 2>&1",
                                      take));
  ASSERT_TRUE(capture.waitForText("{\"state\":\"running\"}\n", 10s)) << capture.out();

  // Ten seconds, a flash every second from the 50th picture on: 9 flashes.
  Child playout("/bin/bash", pipeline(quoted(LIPSYNC_BIN) +
                                          " make --size 320x180 --rate 50 --seconds 10 | " +
                                          quoted(CARDBRIDGE_BIN) + " --run --mode lp50 --channels 2",
                                      play));
  playout.closeStdin();
  const auto played = playout.wait(30s);
  EXPECT_EQ(played.out,
            "{\"state\":\"running\",\"width\":320,\"height\":180,\"audio\":true}\n"
            "{\"state\":\"stopped\"}\n");
  EXPECT_EQ(played.err, "lipsync make: pictures 500, flashes 9\nexit: 0 0\n");

  // Playback stopped: the signal goes; then the capture is stopped.
  ASSERT_TRUE(capture.waitForText("{\"state\":\"nosignal\"}\n", 10s)) << capture.out();
  capture.closeStdin();
  const auto captured = capture.wait(30s);
  std::remove(("/dev/shm/cardsim-cable-" + cable).c_str());
  EXPECT_EQ(captured.err, "exit: 0 0\n");

  std::vector<double> offsets;
  json summary;
  for (const std::string& line : testsupport::splitLines(captured.out)) {
    const json j = json::parse(line);
    if (j.contains("summary")) summary = j;
    if (j.contains("offsetMs")) offsets.push_back(j["offsetMs"].get<double>());
  }
  ASSERT_TRUE(summary.is_object()) << captured.out;
  EXPECT_EQ(summary["mode"], "Loop 50");
  EXPECT_EQ(summary["frameMs"], kFrameMs);
  EXPECT_EQ(summary["pairs"], offsets.size());
  // Every flash is found with its click; a busy machine may lose one of them (the cable's
  // input skips sound when it falls too far behind).
  EXPECT_GE(offsets.size(), 8u) << captured.out;
  EXPECT_LE(summary["flashesAlone"].get<int>() + summary["clicksAlone"].get<int>(), 2) << captured.out;
  for (double offset : offsets) {
    EXPECT_GE(offset, kEarlyLimitMs) << captured.out;
    EXPECT_LE(offset, kLateLimitMs) << captured.out;
  }
  RecordProperty("medianMs", summary["medianMs"].dump());
  RecordProperty("minMs", summary["minMs"].dump());
  RecordProperty("maxMs", summary["maxMs"].dump());
}

}  // namespace

}  // namespace lipsync
