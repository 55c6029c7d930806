// The real cardbridge --run against the simulated card: its status lines, exit codes and
// what the card's record says it was asked to do, showed and played. The simulated card
// runs its own clock, so these tests take real time; timing checks keep wide margins.
#include <gtest/gtest.h>
#include <xxhash.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cardbridge/playout/picture_queue.h"
#include "tests/cardbridge/playout/playout_run.h"

namespace {

using namespace playout_run;
using json = nlohmann::ordered_json;
using std::chrono::milliseconds;
using testsupport::Child;
using testsupport::ChildOptions;
using testsupport::ChildResult;

// --- Set-up -------------------------------------------------------------------------------

TEST(PlayoutProcessThreadsTest, SetUpFailuresEndWithTheirLineAndCode) {
  const std::string notConnected = "{\"state\":\"error\",\"error\":\"That device is not connected.\"}\n";
  const std::string cannotPlayOut = "{\"state\":\"error\",\"error\":\"This device cannot play out.\"}\n";
  const std::string noFormat =
      "{\"state\":\"error\",\"error\":\"This device cannot play that format.\"}\n";
  const std::string wouldNotOpen =
      "{\"state\":\"error\",\"error\":\"The device would not open. Is another app using it?\"}\n";
  const std::string wouldNotStart =
      "{\"state\":\"error\",\"error\":\"The device would not start playing.\"}\n";
  struct Case {
    const char* name;
    bridge::BridgeRun run;
    int exitCode;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"no card API", bridge::withoutCardApi({"--run", "--device", "0", "--mode", "Hp30"}), 3, notConnected},
      {"device -1", bridge::withDefaultCards({"--run", "--device", "-1", "--mode", "Hp30"}), 3, notConnected},
      {"one past the end", bridge::withDefaultCards({"--run", "--device", "3", "--mode", "Hp30"}), 3, notConnected},
      {"capture-only card", bridge::withDefaultCards({"--run", "--device", "2", "--mode", "Hp30"}), 2, cannotPlayOut},
      {"three characters", bridge::withCards({"--run", "--mode", "Hp3"}, scenarioWith()), 2, noFormat},
      {"five characters", bridge::withCards({"--run", "--mode", "tiny "}, scenarioWith()), 2, noFormat},
      {"no mode", bridge::withCards({"--run"}, scenarioWith()), 2, noFormat},
      {"not playable as BGRA", bridge::withDefaultCards({"--run", "--device", "1", "--mode", "4k30"}), 2, noFormat},
      {"video refused", bridge::withCards(kTinyArgs, scenarioWith({{"fail", {"EnableVideoOutput"}}})), 2, wouldNotOpen},
      // Refusals that would otherwise only show as a card gone quiet after the running line.
      {"frame callback refused",
       bridge::withCards(kTinyArgs, scenarioWith({{"fail", {"SetScheduledFrameCompletionCallback"}}})), 2,
       wouldNotOpen},
      {"no preroll frame can be made",
       bridge::withCards(kTinyArgs, scenarioWith({{"fail", {"CreateVideoFrameWithBuffer", "CreateVideoFrame"}}})),
       2, wouldNotStart},
      {"the third preroll frame cannot be made either way",
       bridge::withCards(kTinyArgs, scenarioWith({{"createFails", {2, 3}}})), 2, wouldNotStart},
      {"preroll frames not taken", bridge::withCards(kTinyArgs, scenarioWith({{"fail", {"ScheduleVideoFrame"}}})),
       2, wouldNotStart},
      {"playback refused", bridge::withCards(kTinyArgs, scenarioWith({{"fail", {"StartScheduledPlayback"}}})), 2, wouldNotStart},
  };
  testsupport::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string record;
    const ChildResult result = runWithRecord(c.run, packet(1, picture(1)), dir, &record);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
  }

  // Refused playback leaves the output as it is: nothing is stopped, disabled or unregistered.
  std::string record;
  runWithRecord(cases.back().run, "", dir, &record);
  EXPECT_EQ(playoutCalls(record),
            (std::vector<std::string>{
                "videoCallback set=true result=ok", "audioCallback set=true result=ok",
                "enableVideo mode=tiny flags=0 result=ok",
                "enableAudio sampleRate=48000 sampleType=16 channels=2 streamType=0 result=ok",
                "audioPreroll phase=begin result=ok", "audioPreroll phase=end result=ok",
                "start startTime=0 timeScale=60000 speed=1.0 result=fail"}));
}

// --- Running and stopping -------------------------------------------------------------------

// The card's calls of a run from start to a clean stop, on the small mode with sound.
const std::vector<std::string> kWholeRun = {
    "videoCallback set=true result=ok", "audioCallback set=true result=ok",
    "enableVideo mode=tiny flags=0 result=ok",
    "enableAudio sampleRate=48000 sampleType=16 channels=2 streamType=0 result=ok",
    "audioPreroll phase=begin result=ok", "audioPreroll phase=end result=ok",
    "start startTime=0 timeScale=60000 speed=1.0 result=ok",
    "stop stopAt=0 timeScale=0 result=ok", "disableVideo result=ok",
    "disableAudio result=ok", "videoCallback set=false result=ok",
    "audioCallback set=false result=ok"};

TEST(PlayoutProcessThreadsTest, EveryEndOfInputStopsCleanly) {
  const std::string later = packet(1, picture(9));
  struct Case {
    const char* name;
    std::string input;
  };
  const std::vector<Case> cases = {
      {"closed at once", ""},
      {"cut header", later.substr(0, 10)},
      {"cut payload", later.substr(0, 16 + kFrameBytes / 2)},
      {"wrong magic", packet(1, picture(9), 0x424D5247u) + later},
  };
  testsupport::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string record;
    const ChildResult result = runWithRecord(bridge::withCards(kTinyArgs, scenarioWith()), c.input, dir, &record);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, runningLine(kWidth, kHeight, true) + kStopped);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(playoutCalls(record), kWholeRun);
    for (const Shown& s : shownFrames(record)) EXPECT_TRUE(s.black) << s.index;
    // Every frame scheduled is completed, or flushed if playback stopped first.
    const auto frames = recordLines(record, "frame");
    ASSERT_GE(frames.size(), 4u);
    for (size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(frames[i]["index"], i);
      EXPECT_TRUE(frames[i]["result"] == "completed" || frames[i]["result"] == "flushed") << frames[i];
    }
  }
}

// SIGTERM (a Node host's kill()) and SIGINT are a stop request, as the end of standard
// input is: the card is stopped and "stopped" is the last line, exit code 0.
TEST(PlayoutProcessThreadsTest, StopSignalsStopLikeTheEndOfInput) {
  for (const int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    Playout run(kTinyArgs, scenarioWith());
    ASSERT_NE(run.waitRunning(), 0);
    ASSERT_TRUE(run.child().write(packet(1, picture(5))));
    ASSERT_TRUE(run.waitUntilShown(checksum(picture(5))));
    run.child().signal(sig);
    const ChildResult result = run.child().wait();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.termSignal, 0);
    EXPECT_EQ(result.out, runningLine(kWidth, kHeight, true) + kStopped);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(playoutCalls(run.record()), kWholeRun);
  }
}

// A second stop signal while the stop waits on a card that never returns from it ends the
// process at once with the went-away line and exit code 3, as the watchdog would.
TEST(PlayoutProcessThreadsTest, SecondStopSignalEndsAStopTheCardHoldsUp) {
  Playout run(kTinyArgs, scenarioWith({{"stopHangs", true}}));
  ASSERT_NE(run.waitRunning(), 0);
  run.child().signal(SIGTERM);
  ASSERT_TRUE(run.waitForRecord([](const std::vector<json>& lines) {
    for (const json& line : lines) {
      if (line.value("event", "") == "stop" && line.value("result", "") == "hang") return true;
    }
    return false;
  }));
  run.child().signal(SIGTERM);
  const ChildResult result = run.child().wait();
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(result.out, runningLine(kWidth, kHeight, true) + kWentAway);
  EXPECT_EQ(result.err, "");
}

// The running line; with --sync (anywhere on the line) it also says whether sound is kept
// in step, which needs sound.
TEST(PlayoutProcessThreadsTest, RunningLineGivesTheModeSizeAndWhetherThereIsSound) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{"--run", "--device", "1", "--mode", "pal ", "--channels", "8"},
       "{\"state\":\"running\",\"width\":720,\"height\":576,\"audio\":true}\n"},
      {{"--sync", "--run", "--device", "1", "--mode", "pal ", "--channels", "8"},
       "{\"state\":\"running\",\"width\":720,\"height\":576,\"audio\":true,\"sync\":true}\n"},
      {{"--run", "--device", "1", "--mode", "pal ", "--channels", "0", "--sync"},
       "{\"state\":\"running\",\"width\":720,\"height\":576,\"audio\":false,\"sync\":false}\n"},
  };
  for (const Case& c : cases) {
    const ChildResult result = bridge::runBridge(bridge::withDefaultCards(c.args));
    EXPECT_EQ(result.exitCode, 0) << c.line;
    EXPECT_EQ(result.out, c.line + kStopped);
  }
}

// --sync: a host that sends each picture's sound with it at the card's pace hears its sound
// exactly as sent, from its first sample on, with nothing left out and no silence between:
// every block the card played after the first one with host sound in it is the next 480
// sample frames of the host's stream (the card's record has each block's checksum).
//
// That promise is for a run that keeps pace: the host writes on time, the card plays on
// time, and every picture shows on the frame after the one before. On a machine busy enough
// to hold the test's writer, the simulated card's threads or the bridge back by more than
// the bridge's band (5 ms at 60 pictures a second), pictures show a frame late and the
// bridge rightly moves their sound with them, so such a run is not judged: the test tries
// again, up to four runs, and says it was skipped when none kept pace.
TEST(PlayoutProcessThreadsTest, InStepSoundOfAHostThatKeepsPaceIsPlayedAsSent) {
  constexpr int kPictures = 180;       // three seconds at 60 a second
  constexpr size_t kShare = 800 * 4;   // a picture's sound: 800 stereo sample frames
  // How far behind their times the card's blocks and the host's writes may fall. A write
  // a little late changes nothing (the sound queued ahead covers it) as long as every
  // picture still shows in turn, which is judged on its own.
  constexpr int64_t kCardPaceNs = 4'000'000;
  constexpr int64_t kHostPaceNs = 20'000'000;
  std::string sound(kPictures * kShare, '\0');
  uint32_t noise = 12345;
  for (char& byte : sound) {
    noise = noise * 1664525u + 1013904223u;
    byte = static_cast<char>(noise >> 24);
  }
  std::string notKept;
  for (int attempt = 1; attempt <= 4; ++attempt) {
    SCOPED_TRACE("run " + std::to_string(attempt));
    std::vector<std::string> args = kTinyArgs;
    args.push_back("--sync");
    Playout run(args, scenarioWith());
    ASSERT_NE(run.waitRunning(), 0);
    int64_t hostBehindNs = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < kPictures; ++n) {
      const auto due = start + std::chrono::nanoseconds(n * kPeriodNs);
      std::this_thread::sleep_until(due);
      hostBehindNs = std::max<int64_t>(
          hostBehindNs, std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now() - due).count());
      ASSERT_TRUE(run.child().write(packet(1, picture(n % 8)) +
                                    packet(2, sound.substr(n * kShare, kShare))));
    }
    run.child().closeStdin();
    const ChildResult result = run.child().wait();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "{\"state\":\"running\",\"width\":64,\"height\":32,\"audio\":true,"
                          "\"sync\":true}\n" + kStopped);

    constexpr size_t kBlock = 480 * 4;
    const std::vector<json> blocks = recordLines(run.record(), "sound");
    ASSERT_FALSE(blocks.empty());
    // The card plays a block every 10 ms from the first one; how far behind that it fell.
    int64_t cardBehindNs = 0;
    const int64_t firstNs = blocks.front()["ns"].get<int64_t>();
    for (size_t i = 0; i < blocks.size(); ++i) {
      cardBehindNs = std::max<int64_t>(
          cardBehindNs, blocks[i]["ns"].get<int64_t>() - firstNs - static_cast<int64_t>(i) * 10'000'000);
    }
    // Pictures out of turn: a frame that showed anything but the picture after the one
    // before, from the first picture until the last one showed.
    std::map<std::string, int> turn;
    for (int k = 0; k < 8; ++k) turn[checksum(picture(k))] = k;
    int previous = -1, shownInTurn = 0, outOfTurn = 0;
    for (const Shown& frame : shownFrames(run.record())) {
      const auto it = turn.find(frame.checksum);
      if (it == turn.end()) continue;  // black, before the first picture
      if (previous >= 0) {
        if (it->second == (previous + 1) % 8) {
          if (++shownInTurn == kPictures - 1) break;
        } else {
          ++outOfTurn;
        }
      }
      previous = it->second;
    }
    if (hostBehindNs > kHostPaceNs || cardBehindNs > kCardPaceNs || outOfTurn > 0) {
      notKept += " host " + std::to_string(hostBehindNs / 1000) + " us, card " +
                 std::to_string(cardBehindNs / 1000) + " us behind, " +
                 std::to_string(outOfTurn) + " pictures out of turn;";
      continue;
    }

    size_t b = 0;
    while (b < blocks.size() && blocks[b]["silent"].get<bool>()) ++b;
    ASSERT_LT(b, blocks.size()) << "no host sound was played";
    // The first block with host sound: silence, then the start of the host's sound.
    size_t lead = 0;
    while (lead < kBlock && blocks[b]["checksum"] != checksum(std::string(lead, '\0') +
                                                              sound.substr(0, kBlock - lead))) {
      lead += 4;
    }
    ASSERT_LT(lead, kBlock) << "the first block with sound is not the start of the host's sound";
    size_t at = kBlock - lead;
    for (++b; b < blocks.size() && at + kBlock <= sound.size(); ++b, at += kBlock) {
      ASSERT_EQ(blocks[b]["checksum"], checksum(sound.substr(at, kBlock)))
          << "block " << b << ": the host's sound from sample frame " << at / 4
          << " was not played next (host at most " << hostBehindNs / 1000 << " us, card "
          << cardBehindNs / 1000 << " us behind)";
      EXPECT_EQ(blocks[b]["underrun"], 0) << b;
    }
    // Stopping ends playback at once: what the card still held and what was queued for it
    // (the picture's path, 75 ms here, and the last picture's sound) is not heard.
    EXPECT_GE(at, sound.size() - 200 * 48 * 4) << "played up to sample frame " << at / 4;
    return;
  }
  GTEST_SKIP() << "no run kept pace on this machine:" << notKept;
}

// With sound off (by choice or because the card refuses it) sound packets are read and
// ignored, the stream stays in step, and the card plays no sound at all.
TEST(PlayoutProcessThreadsTest, SoundOffPlaysPicturesOnly) {
  struct Case {
    const char* name;
    std::string channels;
    json playout;
    std::vector<std::string> soundCalls;  // what the card was asked about sound
  };
  const std::vector<Case> cases = {
      {"--channels 0", "0", json::object(), {"audioCallback set=false result=ok"}},
      {"six channels", "6", json::object(),
       {"audioCallback set=true result=ok",
        "enableAudio sampleRate=48000 sampleType=16 channels=6 streamType=0 result=invalid",
        "audioCallback set=false result=ok"}},
      {"sound refused", "2", {{"fail", {"EnableAudioOutput"}}},
       {"audioCallback set=true result=ok",
        "enableAudio sampleRate=48000 sampleType=16 channels=2 streamType=0 result=fail",
        "audioCallback set=false result=ok"}},
      {"sound callback refused", "2", {{"fail", {"SetAudioCallback"}}},
       {"audioCallback set=true result=fail", "audioCallback set=false result=fail"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = kTinyArgs;
    args.insert(args.end(), {"--channels", c.channels});
    Playout run(args, scenarioWith(c.playout));
    ASSERT_NE(run.waitRunning(), 0);
    run.child().write(packet(2, std::string(9600, '\x11')) + packet(1, picture(3)));
    EXPECT_TRUE(run.waitUntilShown(checksum(picture(3))))
        << "the picture after the ignored sound packet";
    run.child().closeStdin();
    const ChildResult result = run.child().wait();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, runningLine(kWidth, kHeight, false) + kStopped);
    EXPECT_TRUE(recordLines(run.record(), "sound").empty());
    std::vector<std::string> soundCalls;
    for (const std::string& call : playoutCalls(run.record())) {
      if (call.find("udio") != std::string::npos) soundCalls.push_back(call);
    }
    EXPECT_EQ(soundCalls, c.soundCalls);
  }
}

// The four preroll frames and the preroll sound are black and silent; a picture shows from
// the next frame filled after it arrives until it is two seconds old, then black; sound
// sent is played.
TEST(PlayoutProcessThreadsTest, PictureShowsUntilTwoSecondsOldAndSoundPlays) {
  Playout run(kTinyArgs, scenarioWith());
  ASSERT_NE(run.waitRunning(), 0);
  // The picture comes once black frames are showing after the preroll.
  ASSERT_TRUE(run.waitForRecord(
      [](const std::vector<json>& lines) { return Playout::framesIn(lines) >= 12; }));
  const std::string sound = std::string(2 * 9600 * 2, '\x11');  // 0.2 s of stereo 0x1111
  const int64_t written = monotonicNs();
  ASSERT_TRUE(run.child().write(packet(1, picture(5)) + packet(2, sound)));
  // Until the picture has shown and black has followed it for a few frames.
  ASSERT_TRUE(run.waitForRecord([p = checksum(picture(5))](const std::vector<json>& lines) {
    bool seen = false;
    int blackAfter = 0;
    for (const json& f : lines) {
      if (f.value("event", "") != "frame" || !f.value("shown", false)) continue;
      seen = seen || f.value("checksum", "") == p;
      blackAfter += seen && f.value("black", false);
    }
    return blackAfter >= 8;
  }));
  run.child().closeStdin();
  const ChildResult result = run.child().wait();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, runningLine(kWidth, kHeight, true) + kStopped);

  const std::vector<Shown> shown = shownFrames(run.record());
  ASSERT_GT(shown.size(), 100u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(shown[i].index, static_cast<int64_t>(i));
    EXPECT_TRUE(shown[i].black) << "preroll frame " << i;
  }
  // Black, then one run of the picture, then black again.
  const std::string p = checksum(picture(5));
  size_t first = 0;
  while (first < shown.size() && shown[first].checksum != p) {
    EXPECT_TRUE(shown[first].black);
    ++first;
  }
  ASSERT_LT(first, shown.size()) << "the picture was never shown";
  size_t end = first;
  while (end < shown.size() && shown[end].checksum == p) ++end;
  ASSERT_LT(end, shown.size()) << "the picture never turned black";
  for (size_t i = end; i < shown.size(); ++i) EXPECT_TRUE(shown[i].black) << shown[i].index;
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_EQ(shown[i].index, shown[i - 1].index + 1);

  EXPECT_GE(shown[first].ns, written);
  EXPECT_LE(shown[first].ns, written + 500'000'000) << "shown from the next frame filled";
  EXPECT_GE(shown[end].ns, written + 2'000'000'000);
  EXPECT_LE(shown[end].ns, written + 2'000'000'000 + 6 * kPeriodNs + 400'000'000);
  EXPECT_GE(shown[end - 1].ns, written + 2'000'000'000 - 300'000'000);

  // Sound: the preroll's 4800 sample frames (ten blocks of 480) are silence; the sound sent
  // is played after it.
  const auto blocks = recordLines(run.record(), "sound");
  ASSERT_GT(blocks.size(), 30u);
  for (size_t i = 0; i < 10; ++i) EXPECT_TRUE(blocks[i]["silent"].get<bool>()) << i;
  const std::string fullBlock = checksum(std::string(480 * 2 * 2, '\x11'));
  int full = 0;
  for (const json& b : blocks) full += b["checksum"] == fullBlock;
  EXPECT_GE(full, 18);
  EXPECT_LE(full, 20);
}

TEST(PlayoutProcessThreadsTest, PacketsOfOtherLengthsOrTypesAreReadThroughAndIgnored) {
  Playout run(kTinyArgs, scenarioWith());
  ASSERT_NE(run.waitRunning(), 0);
  const std::string bad = picture(6, 4 * kFrameBytes);
  ASSERT_TRUE(run.child().write(packet(1, bad.substr(0, kFrameBytes - 1)) +
                                packet(1, bad.substr(0, kFrameBytes + 1)) + packet(1, bad) +
                                packet(9, picture(6)) + packet(1, "")));
  // Frames are made while those are the last thing sent: any of them taken for a picture
  // would show.
  const size_t before = run.framesMade();
  ASSERT_TRUE(run.waitForRecord(
      [before](const std::vector<json>& lines) { return Playout::framesIn(lines) >= before + 6; }));
  ASSERT_TRUE(run.child().write(packet(1, picture(7))));
  EXPECT_TRUE(run.waitUntilShown(checksum(picture(7))));
  run.child().closeStdin();
  const ChildResult result = run.child().wait();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, runningLine(kWidth, kHeight, true) + kStopped);
  bool later = false;
  for (const Shown& s : shownFrames(run.record())) {
    if (s.checksum == checksum(picture(7))) {
      later = true;
    } else {
      EXPECT_TRUE(s.black) << "frame " << s.index << " shows neither black nor the good picture";
    }
  }
  EXPECT_TRUE(later);
}

// Frames are made over the bridge's own pictures through either revision of the output, and
// the card reads the picture when it shows the frame: every frame shown is the picture sent
// or black, never a buffer the bridge has let go of or reused.
TEST(PlayoutProcessThreadsTest, FramesOverTheBridgesPicturesThroughEitherOutputRevision) {
  for (const char* output : {"current", "15.3.1"}) {
    SCOPED_TRACE(output);
    Playout run(kTinyArgs, scenarioWith(json::object(), output));
    ASSERT_NE(run.waitRunning(), 0);
    for (int i = 0; i < 12; ++i) {
      ASSERT_TRUE(run.child().write(packet(1, picture(20 + i))));
      std::this_thread::sleep_for(milliseconds(20));
    }
    EXPECT_TRUE(run.waitUntilShown(checksum(picture(31))));
    run.child().closeStdin();
    const ChildResult result = run.child().wait();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, runningLine(kWidth, kHeight, true) + kStopped);
    std::set<std::string> sent;
    for (int i = 0; i < 12; ++i) sent.insert(checksum(picture(20 + i)));
    for (const Shown& s : shownFrames(run.record())) {
      EXPECT_TRUE(s.black || sent.count(s.checksum)) << "frame " << s.index;
    }
    for (const json& f : recordLines(run.record(), "frame")) EXPECT_EQ(f["callerBuffer"], true);
  }
}

// A driver that makes no frames over the bridge's buffers gets frames of its own memory
// with the picture copied in, through whichever pixel-buffer revision they offer.
TEST(PlayoutProcessThreadsTest, OlderPixelBufferStillCarriesThePicture) {
  struct Case {
    const char* buffer;
    bool written;
  };
  for (const Case& c : {Case{"15.3.1", true}, Case{"none", false}}) {
    SCOPED_TRACE(c.buffer);
    Playout run(kTinyArgs, scenarioWith({{"buffer", c.buffer}, {"fail", {"CreateVideoFrameWithBuffer"}}}));
    ASSERT_NE(run.waitRunning(), 0);
    const size_t before = run.framesMade();
    ASSERT_TRUE(run.child().write(packet(1, picture(8))));
    if (c.written) {
      EXPECT_TRUE(run.waitUntilShown(checksum(picture(8))));
    } else {
      // Frames enough for the picture to have shown, had it been copied in.
      EXPECT_TRUE(run.waitForRecord([&](const std::vector<json>& lines) {
        return Playout::framesIn(lines) >= before + 12;
      }));
    }
    run.child().closeStdin();
    const ChildResult result = run.child().wait();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, runningLine(kWidth, kHeight, true) + kStopped);
    bool shown = false;
    for (const Shown& s : shownFrames(run.record())) shown = shown || s.checksum == checksum(picture(8));
    EXPECT_EQ(shown, c.written);
    for (const json& f : recordLines(run.record(), "frame")) {
      EXPECT_EQ(f["written"], c.written);
      EXPECT_EQ(f["callerBuffer"], false);
    }
  }
}

// --- Hosts that hand over non-blocking pipes -------------------------------------------------

// A moment with no byte waiting on a non-blocking standard input is not its end: fifty
// pictures written one at a time with pauses are all taken, in order, and the run stops
// only when the input is closed.
TEST(PlayoutProcessThreadsTest, NonBlockingInputIsReadUntilItReallyEnds) {
  ChildOptions options;
  options.stdinNonBlocking = true;
  Playout run(kTinyArgs, scenarioWith(), options);
  ASSERT_NE(run.waitRunning(), 0);
  constexpr int kPictures = 50;
  for (int i = 0; i < kPictures; ++i) {
    ASSERT_TRUE(run.child().write(packet(1, picture(100 + i)))) << "picture " << i;
    // Shown before the next is sent, however slow the machine: the input is empty for a
    // while each time.
    ASSERT_TRUE(run.waitUntilShown(checksum(picture(100 + i)))) << "picture " << i;
    std::this_thread::sleep_for(milliseconds(40));
  }
  EXPECT_EQ(run.child().out().find("\"stopped\""), std::string::npos)
      << "stopped before the input ended";
  run.child().closeStdin();
  const ChildResult result = run.child().wait();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  const std::vector<std::string> lines = testsupport::splitLines(result.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front() + "\n", runningLine(kWidth, kHeight, true));
  EXPECT_EQ(lines.back() + "\n", kStopped);
  for (size_t i = 1; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].rfind("{\"dropped\":", 0), 0u) << lines[i];

  // The card showed the pictures in the order sent, up to the last one.
  std::map<std::string, int> order;
  for (int i = 0; i < kPictures; ++i) order[checksum(picture(100 + i))] = i;
  int latest = -1;
  std::set<int> seen;
  for (const Shown& s : shownFrames(run.record())) {
    if (s.black) continue;
    ASSERT_EQ(order.count(s.checksum), 1u) << "frame " << s.index;
    EXPECT_GE(order[s.checksum], latest) << "frame " << s.index;
    latest = order[s.checksum];
    seen.insert(latest);
  }
  EXPECT_EQ(latest, kPictures - 1);
  EXPECT_EQ(seen.size(), static_cast<size_t>(kPictures));
}

// A full non-blocking standard output is waited on: the lines of the main thread and the
// watchdog reach a host that reads late and slowly, each whole, none lost.
TEST(PlayoutProcessThreadsTest, StatusLinesWaitForAFullNonBlockingOutput) {
  ChildOptions options;
  options.stdoutNonBlocking = true;
  options.stdoutPipeBytes = 4096;
  options.stdoutPrefill = std::string(4096 - 16, '#');  // not even "running" fits
  options.outReadDelay = milliseconds(800);
  options.outReadPiece = 5;
  options.outReadPause = std::chrono::microseconds(500);
  Playout run(kTinyArgs, scenarioWith({{"late", {5, 6}}}), options);
  ASSERT_NE(run.waitRunning(), 0);
  ASSERT_TRUE(run.child().write(packet(1, picture(4))));
  ASSERT_TRUE(run.child().waitForText("{\"dropped\":2}\n", kPatience));
  run.child().closeStdin();
  const ChildResult result = run.child().wait();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, options.stdoutPrefill + runningLine(kWidth, kHeight, true) +
                            "{\"dropped\":2}\n" + kStopped);
}

// --- The watchdog ----------------------------------------------------------------------------

TEST(PlayoutProcessThreadsTest, LateAndDroppedFramesAreReportedOnEvenTicksOncePerChange) {
  // Frames 5 and 6 late (within the first two seconds), frame 150 (at 2.5 s) dropped.
  Playout run(kTinyArgs, scenarioWith({{"late", {5, 6}}, {"dropped", {150}}}));
  const int64_t running = run.waitRunning();
  ASSERT_NE(running, 0);
  ASSERT_TRUE(run.child().waitForText("{\"dropped\":2}\n", milliseconds(4000)));
  const int64_t two = monotonicNs();
  ASSERT_TRUE(run.child().waitForText("{\"dropped\":3}\n", milliseconds(4000)));
  const int64_t three = monotonicNs();
  run.child().closeStdin();
  const ChildResult result = run.child().wait();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, runningLine(kWidth, kHeight, true) + "{\"dropped\":2}\n{\"dropped\":3}\n" + kStopped);
  EXPECT_GE(two - running, 1'500'000'000) << "reported on the second tick, not the first";
  EXPECT_LE(two - running, 3'000'000'000);
  EXPECT_GE(three - running, 3'500'000'000) << "reported on the fourth tick";
  EXPECT_LE(three - running, 5'000'000'000);

  std::map<int64_t, std::string> results;
  for (const json& f : recordLines(run.record(), "frame")) results[f["index"]] = f["result"];
  EXPECT_EQ(results[4], "completed");
  EXPECT_EQ(results[5], "late");
  EXPECT_EQ(results[6], "late");
  EXPECT_EQ(results[150], "dropped");
  // Nothing new was due at slot 150: the card held frame 149.
  bool held = false;
  for (const json& h : recordLines(run.record(), "held")) held = held || (h["slot"] == 150 && h["index"] == 149);
  EXPECT_TRUE(held);
}

// A card that stops completing frames ends the process with the "went away" line and exit
// code 3 three to four and a half seconds after its last completion, without any stop
// sequence. The upper bound here leaves a second for a busy machine (or a sanitizer build).
void expectStallExit(const json& playout) {
  Playout run(kTinyArgs, scenarioWith(playout));
  const int64_t running = run.waitRunning();
  ASSERT_NE(running, 0);
  const ChildResult result = run.child().wait(milliseconds(10000));
  const int64_t ended = monotonicNs();
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(result.out, runningLine(kWidth, kHeight, true) + kWentAway);
  EXPECT_EQ(result.err, "");
  EXPECT_GE(ended - running, 2'900'000'000);
  EXPECT_LE(ended - running, 5'500'000'000);
  for (const std::string& call : playoutCalls(run.record())) {
    EXPECT_EQ(call.find("stop"), std::string::npos) << call;
    EXPECT_EQ(call.find("disable"), std::string::npos) << call;
  }
}

TEST(PlayoutProcessThreadsTest, StalledCardEndsTheProcess) {
  expectStallExit({{"stallAfter", 3}});
}

TEST(PlayoutProcessThreadsTest, CardThatLosesEveryFrameEndsTheProcess) {
  // The preroll's four frames are made (creations 0 to 3); no frame after them can be made
  // either way, so once those four complete none is in flight and none completes.
  json lost = json::array();
  for (int creation = 4; creation < 100000; ++creation) lost.push_back(creation);
  expectStallExit({{"createFails", lost}});
}

// A process frozen for longer than the watchdog's limit (a debugger, job control, a paused
// machine) is not a card that went away: the card completes frames again once the process
// runs, and the run goes on to a clean stop. The card's record shows it completing frames
// after the resume, which is when the watchdog, woken late, takes its look.
TEST(PlayoutProcessThreadsTest, FrozenProcessIsNotACardThatWentAway) {
  Playout run(kTinyArgs, scenarioWith());
  ASSERT_NE(run.waitRunning(), 0);
  ASSERT_TRUE(run.waitForRecord([](const std::vector<json>& lines) {
    return Playout::framesIn(lines) >= 30;
  }));
  run.freeze(milliseconds(5000));
  const size_t resumedAt = run.framesMade();
  // A second of frames: the watchdog woke at the resume and has looked since.
  ASSERT_TRUE(run.waitForRecord([resumedAt](const std::vector<json>& lines) {
    return Playout::framesIn(lines) >= resumedAt + 60;
  })) << run.child().out();
  ASSERT_TRUE(run.child().write(packet(1, picture(7))));
  ASSERT_TRUE(run.waitUntilShown(checksum(picture(7)))) << run.child().out();
  const bridge::Ended e = run.stop();
  EXPECT_EQ(e.result.exitCode, 0);
  EXPECT_EQ(e.result.out, runningLine(kWidth, kHeight, true) + kStopped);
  EXPECT_EQ(e.result.err, "");
  EXPECT_EQ(playoutCalls(run.record()), kWholeRun);
}

// A card that really stopped, in a process that is then frozen, is still reported: its
// allowance starts again at the resume, and the went-away line follows within the limit and
// a tick of it.
TEST(PlayoutProcessThreadsTest, StalledCardInAFrozenProcessIsReportedAfterTheResume) {
  Playout run(kTinyArgs, scenarioWith({{"stallAfter", 30}}));
  ASSERT_NE(run.waitRunning(), 0);
  ASSERT_TRUE(run.waitForRecord([](const std::vector<json>& lines) {
    return Playout::framesIn(lines) >= 30;
  }));
  run.freeze(milliseconds(5000));
  const int64_t resumed = monotonicNs();
  const ChildResult result = run.child().wait(milliseconds(15000));
  const int64_t ended = monotonicNs();
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(result.out, runningLine(kWidth, kHeight, true) + kWentAway);
  EXPECT_GE(ended - resumed, 2'900'000'000);
  EXPECT_LE(ended - resumed, 5'500'000'000);
}

// On a driver that makes frames only of its own memory, frame creations that fail while the
// card plays are made good at the next completions: five of them cost no frame in flight for
// good, and the run goes on until the host ends it. A driver that fails every creation once
// playing still ends as a stalled card does.
TEST(PlayoutProcessThreadsTest, FailedFrameCreationsAreMadeGoodAtLaterCompletions) {
  const json fails = {10, 17, 24, 31, 38};
  Playout run(kTinyArgs, scenarioWith({{"fail", {"CreateVideoFrameWithBuffer"}}, {"createFails", fails}}));
  ASSERT_NE(run.waitRunning(), 0);
  // Well past the last failure: with a frame lost for each, none would be left after 38.
  EXPECT_TRUE(run.waitForRecord(
      [](const std::vector<json>& lines) { return Playout::framesIn(lines) >= 120; }));
  run.child().closeStdin();
  const ChildResult result = run.child().wait();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, runningLine(kWidth, kHeight, true) + kStopped);
  std::vector<int> failed;
  for (const json& c : recordLines(run.record(), "createFrame")) {
    if (c["call"] == "CreateVideoFrame") failed.push_back(c["ordinal"].get<int>());
  }
  EXPECT_EQ(failed, (std::vector<int>{10, 17, 24, 31, 38}));
}

TEST(PlayoutProcessThreadsTest, CardThatFailsEveryCreationOncePlayingEndsTheProcess) {
  json fails = json::array();
  for (int n = 8; n < 5000; ++n) fails.push_back(n);
  expectStallExit({{"fail", {"CreateVideoFrameWithBuffer"}}, {"createFails", fails}});
}

}  // namespace

namespace sync_queue {

using namespace playout_run;

std::vector<std::string> syncArgs() {
  std::vector<std::string> args = kTinyArgs;
  args.push_back("--sync");
  return args;
}

// The pictures the card showed, in order, repeats of one picture in a row counted once
// (black frames left out), as indexes into `checksums`; -1 for a picture not sent.
std::vector<int> shownInOrder(const std::string& record, const std::vector<std::string>& checksums) {
  std::map<std::string, int> which;
  for (size_t i = 0; i < checksums.size(); ++i) which[checksums[i]] = static_cast<int>(i);
  std::vector<int> order;
  for (const Shown& frame : shownFrames(record)) {
    if (frame.black) continue;
    const auto it = which.find(frame.checksum);
    const int n = it == which.end() ? -1 : it->second;
    if (order.empty() || order.back() != n) order.push_back(n);
  }
  return order;
}

// Sound past the queue's one-second ceiling with no picture yet: the newest half second
// plays, 50 blocks of 10 ms, with --sync as without it (up to two more when the sound does
// not start on a block: with --sync its edges also pass the resampler).
TEST(PlayoutProcessThreadsTest, SoundPastTheCeilingKeepsItsNewestHalfSecond) {
  const auto stereo = [](size_t frames) { return std::string(frames * 4, '\x11'); };
  struct Case {
    const char* what;
    std::vector<std::string> packets;
  };
  const std::vector<Case> cases = {
      {"one packet of 48001 sample frames", {stereo(48001)}},
      {"one of 2 s", {stereo(96000)}},
      {"two of 0.6 s", {stereo(28800), stereo(28800)}},
  };
  for (const bool sync : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (sync ? " with --sync" : ""));
      Playout run(sync ? syncArgs() : kTinyArgs, scenarioWith());
      ASSERT_NE(run.waitRunning(), 0);
      std::string bytes;
      for (const std::string& p : c.packets) bytes += packet(2, p);
      ASSERT_TRUE(run.child().write(bytes));
      // The sound has played out once twenty silent blocks follow sound.
      const auto soundBlocks = [](const std::vector<json>& lines, size_t* silentAfter) {
        size_t sounding = 0;
        *silentAfter = 0;
        for (const json& l : lines) {
          if (l.value("event", "") != "sound") continue;
          if (!l["silent"].get<bool>()) {
            ++sounding;
            *silentAfter = 0;
          } else if (sounding > 0) {
            ++*silentAfter;
          }
        }
        return sounding;
      };
      EXPECT_TRUE(run.waitForRecord([&](const std::vector<json>& lines) {
        size_t after = 0;
        return soundBlocks(lines, &after) > 0 && after >= 20;
      }));
      run.child().closeStdin();
      const ChildResult result = run.child().wait();
      EXPECT_EQ(result.exitCode, 0);
      size_t after = 0;
      const size_t sounding = soundBlocks(recordLines(run.record(), ""), &after);
      EXPECT_GE(sounding, 50u);
      EXPECT_LE(sounding, 52u);
    }
  }
}

// --sync, a host that writes a distinct picture and its frame's sound every 1/60 s by its
// own clock from a random phase, with up to 3 ms of timer jitter, then closes standard
// input right after the last one: every picture is shown once and in order, the last one
// included, and the last picture's sound is played before the card stops. A run in which
// the host fell further behind than its jitter (a busy machine) is not judged: up to three
// runs.
TEST(PlayoutProcessThreadsTest, SyncShowsEveryPictureOnceInOrderAndPlaysTheClipsEnd) {
  constexpr int kPictures = 240;
  constexpr size_t kShare = 800 * 4;
  std::vector<std::string> checksums;
  for (int n = 0; n < kPictures; ++n) checksums.push_back(checksum(picture(100 + n)));
  std::mt19937 random(static_cast<uint32_t>(monotonicNs()));
  std::string noise(3 * kShare, '\0');
  for (char& byte : noise) byte = static_cast<char>(random() | 1);
  std::string notKept;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    SCOPED_TRACE("run " + std::to_string(attempt));
    Playout run(syncArgs(), scenarioWith());
    ASSERT_NE(run.waitRunning(), 0);
    std::uniform_int_distribution<int64_t> phase(0, kPeriodNs), jitter(-3'000'000, 3'000'000);
    const auto start = std::chrono::steady_clock::now() + std::chrono::nanoseconds(phase(random));
    int64_t behindNs = 0;
    for (int n = 0; n < kPictures; ++n) {
      const auto due = start + std::chrono::nanoseconds(n * kPeriodNs + jitter(random));
      std::this_thread::sleep_until(due);
      behindNs = std::max<int64_t>(
          behindNs, std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now() - due).count());
      // Silence but for the last three pictures' sound.
      const std::string sound = n < kPictures - 3 ? std::string(kShare, '\0')
                                                  : noise.substr((n - (kPictures - 3)) * kShare, kShare);
      ASSERT_TRUE(run.child().write(packet(1, picture(100 + n)) + packet(2, sound)));
    }
    run.child().closeStdin();
    const ChildResult result = run.child().wait();
    EXPECT_EQ(result.exitCode, 0);
    const std::vector<std::string> lines = testsupport::splitLines(result.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back() + "\n", kStopped);
    if (behindNs > 2'000'000) {
      notKept += " " + std::to_string(behindNs / 1000) + " us behind;";
      continue;
    }
    std::vector<int> expected(kPictures);
    for (int n = 0; n < kPictures; ++n) expected[static_cast<size_t>(n)] = n;
    EXPECT_EQ(shownInOrder(run.record(), checksums), expected);
    // The last pictures' sound is the only sound that is not silence.
    size_t heard = 0;
    for (const json& block : recordLines(run.record(), "sound")) heard += !block["silent"].get<bool>();
    EXPECT_GE(heard, 3 * 800 / 480) << "the clip's last sound was played";
    return;
  }
  GTEST_SKIP() << "the host never kept its pace:" << notKept;
}

// --sync, a host that runs ahead, two pictures a frame for two seconds: the queue stays at
// its depth, so the newest picture still shows within the frames in flight and the queue of
// its arrival, and the pictures in between are dropped, not shown late.
TEST(PlayoutProcessThreadsTest, SyncHostThatRunsAheadKeepsTheLatency) {
  constexpr int kPictures = 240;
  std::vector<std::string> checksums;
  for (int n = 0; n < kPictures; ++n) checksums.push_back(checksum(picture(400 + n)));
  Playout run(syncArgs(), scenarioWith());
  ASSERT_NE(run.waitRunning(), 0);
  const auto start = std::chrono::steady_clock::now();
  for (int n = 0; n < kPictures; ++n) {
    std::this_thread::sleep_until(start + std::chrono::nanoseconds(n * kPeriodNs / 2));
    ASSERT_TRUE(run.child().write(packet(1, picture(400 + n)) + packet(2, std::string(1600, '\0'))));
  }
  const int64_t lastSentNs = monotonicNs();
  ASSERT_TRUE(run.waitUntilShown(checksums.back()));
  const ChildResult result = run.stop().result;
  EXPECT_EQ(result.exitCode, 0);
  int64_t lastShownNs = 0;
  for (const Shown& frame : shownFrames(run.record())) {
    if (frame.checksum == checksums.back()) {
      lastShownNs = frame.ns;
      break;
    }
  }
  // The queue's depth and the frames in flight, a frame to wait for, and room for a busy
  // machine.
  EXPECT_LT(lastShownNs - lastSentNs, (static_cast<int64_t>(cardbridge::kPictureQueueDepth) + 6) * kPeriodNs + 50'000'000);
  const std::vector<int> order = shownInOrder(run.record(), checksums);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << "never an older picture after a newer";
  EXPECT_LT(order.size(), static_cast<size_t>(kPictures) * 3 / 4) << "about half are dropped";
}

}  // namespace sync_queue
