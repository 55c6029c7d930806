// Lip sync through the cards: `lipsync make | cardbridge --run` plays flashes with clicks
// on one simulated card, the loopback cable carries them to a second card in another
// process, and `cardbridge --capture | lipsync measure` finds them and reports the offset
// of each pair. The capture starts first, with nothing playing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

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

// A shell pipeline as a child; its last line on standard error is "exit: A B ...", the
// exit codes of the pipeline's programs.
ChildOptions pipeline(const std::string& script, const std::string& scenario) {
  ChildOptions options;
  options.args = {"-c", script + "; echo \"exit: ${PIPESTATUS[*]}\" >&2"};
  options.env = {{"CARDSIM_SCENARIO", scenario}, {"LD_LIBRARY_PATH", CARDSIM_DIR}};
  options.unsetEnv = {"CARDSIM_RECORD"};
  options.keepStdinOpen = true;
  return options;
}

// One run through the cable: `lipsync make` at `rate` pictures a second of 320x180 for
// `seconds`, through `relay` (a shell command between make and the bridge; empty for none)
// into `cardbridge --run` with `runArgs`, captured and measured on the other card.
struct CableRun {
  std::string playedOut, playedErr, capturedErr;
  std::vector<json> pairs;  // one per flash found with its click, in order
  json summary;
};

CableRun runThroughCable(int rate, int seconds, int every, const std::string& relay,
                         const std::string& runArgs) {
  CableRun run;
  testsupport::TempDir dir("lipsync-test");
  const std::string cable = "lipsync-test-" + std::to_string(::getpid()) + "-" + std::to_string(rate);
  const std::string mode = R"({"code": "lp)" + std::to_string(rate) +
                           R"(", "name": "Loop )" + std::to_string(rate) +
                           R"(", "width": 320, "height": 180, "frameDuration": 1000, "timeScale": )" +
                           std::to_string(rate * 1000) + "}";
  const std::string play = dir.write("play.json", R"({"cards": [{"name": "Out", "input": "none", "modes": [)" +
                                                      mode + R"(]}], "cables": [{"name": ")" + cable +
                                                      R"(", "output": 0}]})");
  const std::string take = dir.write("take.json", R"({"cards": [{"name": "In", "output": "none", "modes": [)" +
                                                      mode + R"(]}], "cables": [{"name": ")" + cable +
                                                      R"(", "input": 0}]})");

  // The capture's status lines come on the measurer's standard error, here mixed with its
  // results on standard output: each is a whole line written at once. A click is looked
  // for within a little less than half the time between flashes.
  const int window = every * 1000 / rate * 12 / 25;
  Child capture("/bin/bash", pipeline(quoted(CARDBRIDGE_BIN) + " --capture | " + quoted(LIPSYNC_BIN) +
                                          " measure --window " + std::to_string(window) + " 2>&1",
                                      take));
  EXPECT_TRUE(capture.waitForText("{\"state\":\"running\"}\n", 10s)) << capture.out();

  Child playout("/bin/bash",
                pipeline(quoted(LIPSYNC_BIN) + " make --size 320x180 --rate " + std::to_string(rate) +
                             " --seconds " + std::to_string(seconds) + " --every " + std::to_string(every) +
                             " | " + (relay.empty() ? "" : relay + " | ") + quoted(CARDBRIDGE_BIN) + " --run --mode lp" +
                             std::to_string(rate) + " --channels 2" + runArgs,
                         play));
  playout.closeStdin();
  const auto played = playout.wait(std::chrono::seconds(seconds + 20));
  run.playedOut = played.out;
  run.playedErr = played.err;

  // Playback stopped: the signal goes; then the capture is stopped.
  EXPECT_TRUE(capture.waitForText("{\"state\":\"nosignal\"}\n", 10s)) << capture.out();
  capture.closeStdin();
  const auto captured = capture.wait(30s);
  std::remove(("/dev/shm/cardsim-cable-" + cable).c_str());
  run.capturedErr = captured.err;
  for (const std::string& line : testsupport::splitLines(captured.out)) {
    const json j = json::parse(line);
    if (j.contains("summary")) run.summary = j;
    if (j.contains("offsetMs")) run.pairs.push_back(j);
  }
  EXPECT_TRUE(run.summary.is_object()) << captured.out;
  return run;
}

std::string runningLine(const std::string& sync) {
  return "{\"state\":\"running\",\"width\":320,\"height\":180,\"audio\":true" + sync + "}\n";
}

// The whole chain, with limits wide enough for any machine: a "threads" test, so the
// bridges' threads and the simulated cards' run under ThreadSanitizer here too.
TEST(LipSyncProcessThreadsTest, EveryFlashComesBackWithItsClick) {
  // Ten seconds, a flash every second from the 50th picture on: 9 flashes.
  const CableRun run = runThroughCable(50, 10, 50, "", "");
  EXPECT_EQ(run.playedOut, runningLine("") + "{\"state\":\"stopped\"}\n");
  EXPECT_EQ(run.playedErr, "lipsync make: pictures 500, flashes 9\nexit: 0 0\n");
  EXPECT_EQ(run.capturedErr, "exit: 0 0\n");
  ASSERT_TRUE(run.summary.is_object());
  EXPECT_EQ(run.summary["mode"], "Loop 50");
  EXPECT_EQ(run.summary["frameMs"], kFrameMs);
  EXPECT_EQ(run.summary["pairs"], run.pairs.size());
  // Every flash is found with its click; a busy machine may lose one of them (the cable's
  // input skips sound when it falls too far behind).
  EXPECT_GE(run.pairs.size(), 8u) << run.summary;
  EXPECT_LE(run.summary["flashesAlone"].get<int>() + run.summary["clicksAlone"].get<int>(), 2) << run.summary;
  for (const json& pair : run.pairs) {
    EXPECT_GE(pair["offsetMs"].get<double>(), kEarlyLimitMs) << pair;
    EXPECT_LE(pair["offsetMs"].get<double>(), kLateLimitMs) << pair;
  }
  RecordProperty("medianMs", run.summary["medianMs"].dump());
  RecordProperty("minMs", run.summary["minMs"].dump());
  RecordProperty("maxMs", run.summary["maxMs"].dump());
}

// With --sync the sound keeps to its picture at 60 pictures a second: the flashes of a host
// that keeps pace within one frame of their clicks, and those of a host that stalls for
// 200 ms after 2.5 s, then sends what it owes at once, within one frame again from 0.8 s
// after it (without the owed silence taken back they would stay 200 ms late). Judged: the
// median within one frame (after the stall too), and all pairs but one within two. The
// first flash is not judged: it comes half a second into the run, when a busy machine may
// still be starting the simulated card's threads, whose calls then come late (the start
// waits for a frame in time, at most a second). Single pairs may be off by a little over a
// frame: the cable frames the sound at its own phase, which moves a pair by up to a frame
// however well the bridge keeps it, and on a busy machine the simulated card's threads
// fall behind now and then by tens of ms, which moves a pair that falls into it (seen:
// +57.5 ms in a steady run; -18.5 ms three times in a steady run and -35 ms once in a
// stall run, while CI ran beside a build) before the median puts it right.
// Not a "threads" test: it judges timing to within a frame, and a ThreadSanitizer build
// runs every thread several times slower (pairs have come back 67 ms off there). The same
// threaded code, the bridge with --sync included, meets ThreadSanitizer in the test above
// and in the bridge's own PlayoutProcessThreadsTest.
TEST(LipSyncInStepProcessTest, InStepFlashesStayWithinAFrameOfTheirClicks) {
  constexpr double kFrame60Ms = 1000.0 / 60;
  // Picture packets of 320x180 and their 800 sample frames of sound, each with its header.
  constexpr long kBytesPerPicture = 16 + 320 * 180 * 4 + 16 + 800 * 4;
  struct Case {
    const char* name;
    std::string relay;
    double exemptFromMs, exemptToMs;  // after the first flash: pairs not judged
  };
  const Case cases[] = {
      {"steady", "", 0, 0},
      // Flashes every half second from picture 30; the stall comes after picture 150 (the
      // fifth flash, 2 s after the first); judged again from 0.8 s after the host came
      // back, so only the flash 0.3 s after it is not.
      {"stall", "{ head -c " + std::to_string(151 * kBytesPerPicture) + "; sleep 0.2; exec cat; }",
       2000 + 100, 2000 + 950},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CableRun run = runThroughCable(60, 8, 30, c.relay, " --sync");
    // The bridge's clock lines may come between the running and the stopped line.
    std::string others;
    for (const std::string& line : testsupport::splitLines(run.playedOut)) {
      if (line.rfind("{\"state\":\"clock\",\"ppm\":", 0) != 0) others += line + "\n";
    }
    EXPECT_EQ(others, runningLine(",\"sync\":true") + "{\"state\":\"stopped\"}\n");
    EXPECT_EQ(run.playedErr, std::string("lipsync make: pictures 480, flashes 15\nexit: 0 0") +
                                 (c.relay.empty() ? "" : " 0") + "\n");
    EXPECT_EQ(run.capturedErr, "exit: 0 0\n");
    ASSERT_TRUE(run.summary.is_object());
    EXPECT_EQ(run.summary["frameMs"].get<double>(), std::round(kFrame60Ms * 100) / 100);
    ASSERT_GE(run.pairs.size(), 12u) << run.summary;
    EXPECT_LE(std::abs(run.summary["medianMs"].get<double>()), kFrame60Ms) << run.summary;
    const double first = run.pairs.front()["pictureMs"].get<double>();
    std::vector<double> after;
    int judged = 0, beyondTwo = 0;
    std::string shown;
    for (const json& pair : run.pairs) {
      const double since = pair["pictureMs"].get<double>() - first;
      const double offset = pair["offsetMs"].get<double>();
      shown += std::to_string(offset) + " ";
      if (since < 250 || (since > c.exemptFromMs && since <= c.exemptToMs)) continue;
      ++judged;
      beyondTwo += std::abs(offset) > 2 * kFrame60Ms;
      if (since > c.exemptToMs) after.push_back(offset);
    }
    EXPECT_GE(judged, 10) << run.summary;
    EXPECT_LE(beyondTwo, 1) << "offsets (ms): " << shown;
    ASSERT_GE(after.size(), 5u) << run.summary;
    std::nth_element(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(after.size() / 2),
                     after.end());
    EXPECT_LE(std::abs(after[after.size() / 2]), kFrame60Ms) << "offsets (ms): " << shown;
    RecordProperty(std::string(c.name) + "MedianMs", run.summary["medianMs"].dump());
    RecordProperty(std::string(c.name) + "MinMs", run.summary["minMs"].dump());
    RecordProperty(std::string(c.name) + "MaxMs", run.summary["maxMs"].dump());
  }
}

}  // namespace

}  // namespace lipsync
