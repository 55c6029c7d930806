// --capture as the host sees it: the real cardbridge against the simulated card driver,
// its standard output split into packets (nothing but whole packets, ever), its exit code,
// and the driver's record of what the bridge asked of the card.
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/cardbridge/bridge_process.h"
#include "tests/support/packet_stream.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testsupport::kAudioPacket;
using testsupport::kStatusPacket;
using testsupport::kVideoPacket;
using testsupport::PacketStream;

const std::string kRunning = R"({"state":"running"})";
const std::string kStopped = R"({"state":"stopped"})";
const std::string kSignal = R"({"state":"signal"})";
const std::string kNoSignal = R"({"state":"nosignal"})";
const std::string kNotConnected =
    R"({"state":"error","error":"That device is not connected or cannot capture."})";
const std::string kWouldNotOpen =
    R"({"state":"error","error":"The input would not open. Is another app using it?"})";
const std::string kWouldNotStart = R"({"state":"error","error":"The input would not start."})";
const std::string kNoSound = R"({"warning":"no sound input"})";
const std::string kWentAway =
    "{\"state\":\"error\",\"error\":\"The device went away. Reconnecting\xE2\x80\xA6\"}";

// Small pictures keep the streams small where the size does not matter: the input opens
// in 1080p30, detects the signal's format and re-opens in it.
std::string card(const std::string& capture, const std::string& extraModes = "") {
  return R"({"cards": [{"name": "Cap", "output": "none", "modes": [)"
         R"({"code": "Hp30"}, {"code": "tiny", "name": "Tiny", "width": 64, "height": 36,)"
         R"( "frameDuration": 1000, "timeScale": 30000},)"
         R"({"code": "ti60", "name": "Tiny60", "width": 64, "height": 36,)"
         R"( "frameDuration": 1000, "timeScale": 60000})" +
         extraModes + R"(], "capture": )" + capture + "}]}";
}

const std::string kTinyStatus = R"({"state":"signal","mode":"Tiny","width":64,"height":36})";

// A picture of 230 400 bytes: several pipe-fulls of the system's default pipe, and about a
// fifth of the most the bridge widens its output pipe to.
const std::string kQuarterMode =
    R"(, {"code": "q180", "name": "Quarter", "width": 320, "height": 180,)"
    R"( "frameDuration": 1000, "timeScale": 30000})";
const std::string kQuarterStatus =
    R"({"state":"signal","mode":"Quarter","width":320,"height":180})";

using Finished = bridge::Ended;
using testsupport::readRecord;

// cardbridge --capture with `args` after it.
class CaptureProcess : public bridge::BridgeProcess {
 public:
  CaptureProcess(std::vector<std::string> args, std::optional<std::string> scenario,
                 testsupport::ChildOptions options = {})
      : BridgeProcess(withCapture(std::move(args)), std::move(scenario), std::move(options)) {}
  bool write(const std::string& bytes) { return child().write(bytes); }
  // Waits until standard output holds `n` whole pictures (CaptureVideo packets).
  bool waitForPictures(size_t n, std::chrono::milliseconds timeout) {
    return child().waitForOutputWhere(
        [n](std::string_view out) {
          return testsupport::countWholePackets(out, kVideoPacket) >= n;
        },
        timeout);
  }
  // The output so far, for failure messages.
  std::string summary() { return testsupport::splitPackets(child().out()).summary(); }

 private:
  static std::vector<std::string> withCapture(std::vector<std::string> args) {
    args.insert(args.begin(), "--capture");
    return args;
  }
};

Finished captureFrames(size_t frames, std::vector<std::string> args,
                       std::optional<std::string> scenario) {
  CaptureProcess process(std::move(args), std::move(scenario));
  EXPECT_TRUE(process.waitForFrames(frames)) << "the card delivered too few frames";
  return process.stop();
}

// The pixel at (x, y) of a CaptureVideo packet, as R, G, B, A.
std::array<int, 4> pixel(const testsupport::OutPacket& p, uint32_t x, uint32_t y) {
  const size_t at = (static_cast<size_t>(y) * p.wordA + x) * 4;
  return {static_cast<uint8_t>(p.payload[at]), static_cast<uint8_t>(p.payload[at + 1]),
          static_cast<uint8_t>(p.payload[at + 2]), static_cast<uint8_t>(p.payload[at + 3])};
}

void expectNear(const std::array<int, 4>& got, const std::array<int, 4>& want, int slack) {
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(got[i], want[i], slack) << "component " << i;
  }
}

TEST(CaptureProcessThreadsTest, DefaultCardRunsUntilInputEnds) {
  // --mode and --channels mean nothing here; bytes on standard input are thrown away.
  CaptureProcess process({"--mode", "4k60", "--channels", "8"}, std::nullopt);
  ASSERT_TRUE(process.waitForFrames(4));
  EXPECT_TRUE(process.write(std::string(100000, 'x') + "FRMB\x01"));
  ASSERT_TRUE(process.waitForFrames(8));
  const Finished f = process.stop();

  EXPECT_EQ(f.result.exitCode, 0);
  EXPECT_EQ(f.result.err, "");
  ASSERT_EQ(f.stream.problem, "") << f.stream.summary();
  EXPECT_EQ(f.stream.statuses(), (std::vector<std::string>{kRunning, kSignal, kStopped}))
      << f.stream.summary();
  EXPECT_EQ(f.stream.packets.back().payload, kStopped);

  // Every frame's sound (2 channels at 30 frames a second: 1600 sample frames), and a
  // picture for most of them.
  const size_t frames = f.events("inputFrame").size();
  EXPECT_EQ(f.stream.count(kAudioPacket), frames);
  EXPECT_GE(f.stream.count(kVideoPacket), frames / 2);
  for (const auto& p : f.stream.packets) {
    if (p.type == kAudioPacket) {
      EXPECT_EQ(p.length, 1600u * 4);
    }
    if (p.type == kVideoPacket) {
      EXPECT_EQ(p.wordA, 1920u);
      EXPECT_EQ(p.wordB, 1080u);
    }
  }
  // The test pattern comes out in the right colours and the right way up: 75% white at
  // the top left, 75% blue at the bottom right, alpha 255.
  for (const auto& p : f.stream.packets) {
    if (p.type != kVideoPacket) continue;
    expectNear(pixel(p, 0, 0), {191, 191, 191, 255}, 2);
    expectNear(pixel(p, 1919, 1079), {0, 0, 191, 255}, 2);
    break;
  }

  EXPECT_EQ(f.inputCalls(),
            (std::vector<std::string>{"setCallback:ok", "enableVideoInput:ok",
                                      "enableAudioInput:ok", "startStreams:ok", "stopStreams:ok",
                                      "disableVideoInput:ok", "disableAudioInput:ok",
                                      "setCallback:ok"}));
  const auto video = f.events("enableVideoInput");
  ASSERT_EQ(video.size(), 1u);
  EXPECT_EQ(video[0]["mode"], "Hp30");
  EXPECT_EQ(video[0]["pixelFormat"], "2vuy");
  EXPECT_EQ(video[0]["flags"], 1);
  const auto audio = f.events("enableAudioInput");
  ASSERT_EQ(audio.size(), 1u);
  EXPECT_EQ(audio[0]["sampleRate"], 48000);
  EXPECT_EQ(audio[0]["sampleType"], 16);
  EXPECT_EQ(audio[0]["channels"], 2);
  EXPECT_EQ(f.events("setCallback").back()["callback"], false);
}

// Hosts that hand over non-blocking pipes. A moment without a byte on standard input is
// not its end: the capture runs until the input really ends. A full standard output is
// waited on: a reader taking small pieces, slower than the pictures come, keeps the pipe
// full (the bridge widens it to at most 1 MiB, four or five of these pictures), yet gets
// nothing but whole packets. Both cases wait for whole pictures to have arrived, never for
// a time, so a slow machine (a sanitizer build on a busy one) only makes them take longer.
TEST(CaptureProcessThreadsTest, NonBlockingStreamsFromTheHost) {
  struct Case {
    const char* what;
    bool stdinNonBlocking;
    bool stdoutNonBlocking;
    std::string scenario;
    std::vector<std::string> statuses;
    size_t pictureBytes;
  };
  const std::vector<Case> cases = {
      {"non-blocking input", true, false, card(R"({"signal": [{"from": 0, "mode": "tiny"}]})"),
       {kRunning, kTinyStatus, kSignal, kStopped}, 64u * 36 * 4},
      {"non-blocking output, read slowly in small pieces", false, true,
       card(R"({"signal": [{"from": 0, "mode": "q180"}]})", kQuarterMode),
       {kRunning, kQuarterStatus, kSignal, kStopped}, 320u * 180 * 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ChildOptions options;
    options.stdinNonBlocking = c.stdinNonBlocking;
    options.stdoutNonBlocking = c.stdoutNonBlocking;
    if (c.stdoutNonBlocking) {
      // About 4 MB a second against the pictures' 7: the bridge meets a full pipe again and
      // again within every picture, yet no write waits anywhere near the watchdog's three
      // seconds (a host that stops reading for that long ends the capture).
      options.outReadPiece = 16384;
      options.outReadPause = std::chrono::milliseconds(4);
    }
    CaptureProcess process({}, c.scenario, options);
    ASSERT_TRUE(process.waitForPictures(12, 120s)) << process.summary();
    EXPECT_TRUE(process.write("bytes that mean nothing"));
    ASSERT_TRUE(process.waitForPictures(20, 120s)) << process.summary();
    Finished early;
    early.record = process.recordLines();
    EXPECT_TRUE(early.events("stopStreams").empty()) << "stopped before the input ended";
    const Finished f = process.stop();

    EXPECT_EQ(f.result.exitCode, 0);
    EXPECT_EQ(f.result.err, "");
    ASSERT_EQ(f.stream.problem, "") << f.stream.summary();
    EXPECT_EQ(f.stream.statuses(), c.statuses) << f.stream.summary();
    EXPECT_EQ(f.stream.count(kAudioPacket), f.events("inputFrame").size());
    EXPECT_GE(f.stream.count(kVideoPacket), 20u);
    for (const auto& p : f.stream.packets) {
      if (p.type == kVideoPacket) {
        EXPECT_EQ(p.payload.size(), c.pictureBytes);
      }
    }
  }
}

TEST(CaptureProcessTest, RefusalsAreOneStatusPacketAndAnExitCode) {
  struct Case {
    const char* what;
    bridge::BridgeRun run;
    std::string status;
    int exitCode;
  };
  const std::vector<Case> cases = {
      {"no card API", bridge::withoutCardApi({"--capture"}), kNotConnected, 3},
      {"device -1", bridge::withDefaultCards({"--capture", "--device", "-1"}), kNotConnected, 3},
      {"one past the last card", bridge::withDefaultCards({"--capture", "--device", "3"}),
       kNotConnected, 3},
      {"an output-only card", bridge::withDefaultCards({"--capture", "--device", "1"}),
       kNotConnected, 3},
      {"input would not open",
       bridge::withCards({"--capture"}, card(R"({"fail": ["EnableVideoInput"]})")), kWouldNotOpen,
       2},
      {"input would not start",
       bridge::withCards({"--capture"}, card(R"({"fail": ["StartStreams"]})")), kWouldNotStart, 2},
      // Without its callback the input would only look like a card gone quiet.
      {"input callback refused",
       bridge::withCards({"--capture"}, card(R"({"fail": ["SetCallback"]})")), kWouldNotOpen, 2},
  };
  for (const Case& c : cases) {
    const auto result = bridge::runBridge(c.run);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.what;
    EXPECT_EQ(result.out, testsupport::statusPacketBytes(c.status)) << c.what;
    EXPECT_EQ(result.err, "") << c.what;
  }
}

TEST(CaptureProcessTest, RefusedStartLeavesTheInputAsItIs) {
  testsupport::TempDir dir;
  const std::string record = dir.file("record.jsonl");
  const auto result = bridge::runBridge(
      bridge::withCards({"--capture"}, card(R"({"fail": ["StartStreams"]})")).recording(record));
  EXPECT_EQ(result.exitCode, 2);
  Finished f;
  f.record = readRecord(record);
  EXPECT_EQ(f.inputCalls(),
            (std::vector<std::string>{"setCallback:ok", "enableVideoInput:ok",
                                      "enableAudioInput:ok", "startStreams:fail"}));
}

TEST(CaptureProcessThreadsTest, NoSoundInputWarnsBeforeRunningAndSendsNoSound) {
  const Finished f = captureFrames(6, {}, card(R"({"sound": false, "signal": [{"from": 0,
                                                  "mode": "tiny"}]})"));
  EXPECT_EQ(f.result.exitCode, 0);
  ASSERT_EQ(f.stream.problem, "") << f.stream.summary();
  EXPECT_EQ(f.stream.statuses(),
            (std::vector<std::string>{kNoSound, kRunning, kTinyStatus, kSignal, kStopped}));
  EXPECT_EQ(f.stream.count(kAudioPacket), 0u);
  EXPECT_GT(f.stream.count(kVideoPacket), 0u);
  // The stop sequence disables the sound input even so.
  EXPECT_EQ(f.events("disableAudioInput").size(), 1u);
}

TEST(CaptureProcessTest, ConnectionNamesSetTheInputConnection) {
  struct Case {
    std::vector<std::string> args;
    const char* configuration;
    json configured;  // the "configure" events, without pid and ns
  };
  const json none = json::array();
  const std::vector<Case> cases = {
      {{"--connection", "sdi"}, "current",
       {{{"item", "vicn"}, {"value", 1}, {"revision", "current"}, {"result", "ok"}}}},
      {{"--connection", "hdmi"}, "current",
       {{{"item", "vicn"}, {"value", 2}, {"revision", "current"}, {"result", "ok"}}}},
      {{"--connection", "hdmi"}, "previous",
       {{{"item", "vicn"}, {"value", 2}, {"revision", "previous"}, {"result", "ok"}}}},
      {{"--connection", "SDI"}, "current", none},
      {{"--connection", "optical"}, "current", none},
      {{}, "current", none},
      {{"--connection", "sdi"}, "none", none},
  };
  testsupport::TempDir dir;
  int serial = 0;
  for (const Case& c : cases) {
    const std::string record = dir.file("record" + std::to_string(++serial) + ".jsonl");
    std::vector<std::string> args = {"--capture"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::string scenario = R"({"cards": [{"configuration": ")" +
                                 std::string(c.configuration) + R"("}]})";
    const auto result = bridge::runBridge(bridge::withCards(args, scenario).recording(record));
    const std::string what = (c.args.empty() ? "no connection" : c.args[1]) + " / " + c.configuration;
    EXPECT_EQ(result.exitCode, 0) << what;
    json configured = json::array();
    for (json line : readRecord(record)) {
      if (line.value("event", "") != "configure") continue;
      for (const char* key : {"card", "event", "pid", "ns"}) line.erase(key);
      configured.push_back(line);
    }
    EXPECT_EQ(configured, c.configured) << what;
    const PacketStream stream = testsupport::splitPackets(result.out);
    EXPECT_EQ(stream.problem, "") << what;
    ASSERT_FALSE(stream.packets.empty()) << what;
    EXPECT_EQ(stream.statuses().back(), kStopped) << what;
  }
}

TEST(CaptureProcessThreadsTest, SignalLossAndReturnAreReportedOnceEach) {
  // No signal for the first frames (nothing is sent for them), then a signal, its loss
  // and its return.
  const Finished f = captureFrames(
      16, {}, card(R"({"signal": [{"from": 0, "mode": null}, {"from": 3, "mode": "Hp30"},
                                  {"from": 6, "mode": null}, {"from": 10, "mode": "Hp30"}]})"));
  EXPECT_EQ(f.result.exitCode, 0);
  ASSERT_EQ(f.stream.problem, "") << f.stream.summary();
  EXPECT_EQ(f.stream.statuses(),
            (std::vector<std::string>{kRunning, kSignal, kNoSignal, kSignal, kStopped}))
      << f.stream.summary();
  // Before the first "signal" only sound travels; between "nosignal" and the return, too.
  bool signal = false;
  size_t pictures = 0;
  for (const auto& p : f.stream.packets) {
    if (p.type == kStatusPacket && (p.payload == kSignal || p.payload == kNoSignal)) {
      signal = p.payload == kSignal;
    }
    if (p.type == kVideoPacket) {
      EXPECT_TRUE(signal) << f.stream.summary();
      ++pictures;
    }
  }
  EXPECT_GE(pictures, 2u);
  EXPECT_EQ(f.stream.count(kAudioPacket), f.events("inputFrame").size());
}

TEST(CaptureProcessThreadsTest, PicturesAtMostEvery30msWithSoundFromEveryFrame) {
  // A 60-frame signal: every frame's sound (800 sample frames), about every second picture.
  const Finished f =
      captureFrames(40, {}, card(R"({"signal": [{"from": 0, "mode": "ti60"}]})"));
  EXPECT_EQ(f.result.exitCode, 0);
  ASSERT_EQ(f.stream.problem, "") << f.stream.summary();
  const auto frames = f.events("inputFrame");
  ASSERT_EQ(f.stream.count(kAudioPacket), frames.size());

  // Each picture belongs to the frame whose sound came just before it; the card's record
  // tells when that frame was delivered.
  std::vector<int64_t> pictureTimes;
  size_t sounds = 0;
  for (const auto& p : f.stream.packets) {
    if (p.type == kAudioPacket) {
      EXPECT_EQ(p.length, 800u * 4);
      ++sounds;
    }
    if (p.type == kVideoPacket) {
      ASSERT_GT(sounds, 0u);
      EXPECT_EQ(p.wordA, 64u);
      pictureTimes.push_back(frames[sounds - 1]["ns"].get<int64_t>());
    }
  }
  ASSERT_GE(pictureTimes.size(), frames.size() / 3) << f.stream.summary();
  EXPECT_LE(pictureTimes.size(), frames.size() / 2 + 2) << f.stream.summary();
  for (size_t i = 1; i < pictureTimes.size(); ++i) {
    // The bridge measures at the callback, the record just before it: allow 2 ms between.
    EXPECT_GE(pictureTimes[i] - pictureTimes[i - 1], 28'000'000) << "picture " << i;
  }
}

TEST(CaptureProcessThreadsTest, FormatChangesReportTheModeAndTheNewSizeFollows) {
  struct Case {
    const char* what;
    std::string scenario;
    std::string status;
    uint32_t width, height;
    std::string mode;
  };
  const std::vector<Case> cases = {
      {"UHD is halved", card(R"({"signal": [{"from": 0, "mode": "4k30"}]})"),
       R"({"state":"signal","mode":"2160p30","width":3840,"height":2160})", 1920, 1080, "4k30"},
      {"2048 wide is halved, a name with a quote and a tab",
       card(R"({"signal": [{"from": 0, "mode": "2k24"}]})",
            R"(, {"code": "2k24", "name": "2K \"DCI\"\tfull", "width": 2048, "height": 1080,
                 "frameDuration": 1000, "timeScale": 24000})"),
       R"({"state":"signal","mode":"2K \"DCI\" full","width":2048,"height":1080})", 1024, 540,
       "2k24"},
      {"a mode without a name goes by its code",
       card(R"({"signal": [{"from": 0, "mode": "odd1"}]})",
            R"(, {"code": "odd1", "width": 1921, "height": 11, "frameDuration": 1000,
                 "timeScale": 30000, "fail": ["GetName"]})"),
       R"({"state":"signal","mode":"odd1","width":1921,"height":11})", 960, 5, "odd1"},
  };
  for (const Case& c : cases) {
    const Finished f = captureFrames(4, {}, c.scenario);
    EXPECT_EQ(f.result.exitCode, 0) << c.what;
    ASSERT_EQ(f.stream.problem, "") << c.what << ": " << f.stream.summary();
    EXPECT_EQ(f.stream.statuses(),
              (std::vector<std::string>{kRunning, c.status, kSignal, kStopped}))
        << c.what << ": " << f.stream.summary();
    size_t pictures = 0;
    for (const auto& p : f.stream.packets) {
      if (p.type != kVideoPacket) continue;
      EXPECT_EQ(p.wordA, c.width) << c.what;
      EXPECT_EQ(p.wordB, c.height) << c.what;
      ++pictures;
    }
    EXPECT_GT(pictures, 0u) << c.what;
    // The callback re-opened the input in the detected mode, with format detection.
    EXPECT_EQ(f.inputCalls(),
              (std::vector<std::string>{
                  "setCallback:ok", "enableVideoInput:ok", "enableAudioInput:ok",
                  "startStreams:ok", "pauseStreams:ok", "enableVideoInput:ok", "flushStreams:ok",
                  "startStreams:ok", "stopStreams:ok", "disableVideoInput:ok",
                  "disableAudioInput:ok", "setCallback:ok"}))
        << c.what;
    const auto reopened = f.events("enableVideoInput");
    ASSERT_EQ(reopened.size(), 2u) << c.what;
    EXPECT_EQ(reopened[1]["mode"], c.mode) << c.what;
    EXPECT_EQ(reopened[1]["pixelFormat"], "2vuy") << c.what;
    EXPECT_EQ(reopened[1]["flags"], 1) << c.what;
  }
}

// A one-line signal 1921 to 3000 pixels wide halves to a picture of height 0, which is not
// sent; a mode name handed out as none is reported under the code.
TEST(CaptureProcessThreadsTest, OneLineSignalsSendNoPicturesAndANullNameGoesByItsCode) {
  for (const int width : {1921, 3000}) {
    const std::string mode = R"(, {"code": "line", "name": null, "width": )" +
                             std::to_string(width) +
                             R"(, "height": 1, "frameDuration": 1000, "timeScale": 30000})";
    const Finished f = captureFrames(8, {}, card(R"({"signal": [{"from": 0, "mode": "line"}]})", mode));
    EXPECT_EQ(f.result.exitCode, 0) << width;
    ASSERT_EQ(f.stream.problem, "") << width << ": " << f.stream.summary();
    EXPECT_EQ(f.stream.statuses(),
              (std::vector<std::string>{
                  kRunning,
                  R"({"state":"signal","mode":"line","width":)" + std::to_string(width) +
                      R"(,"height":1})",
                  kSignal, kStopped}))
        << width << ": " << f.stream.summary();
    size_t pictures = 0, sound = 0;
    for (const auto& p : f.stream.packets) {
      if (p.type == kVideoPacket) ++pictures;
      if (p.type == kAudioPacket) ++sound;
    }
    EXPECT_EQ(pictures, 0u) << width;
    EXPECT_GT(sound, 0u) << width;  // the frames came, with their sound
  }
}

TEST(CaptureProcessThreadsTest, FramesWithoutAUsableBuffer) {
  struct Case {
    const char* what;
    std::string capture;
    bool pictures;
  };
  const std::vector<Case> cases = {
      {"only the older buffer revision", R"("buffer": "15.3.1")", true},
      {"both revisions", R"("buffer": "both")", true},
      {"no buffer interface", R"("buffer": "none")", false},
      {"no bytes", R"("noBytes": [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11])", false},
  };
  for (const Case& c : cases) {
    const Finished f = captureFrames(
        5, {}, card(R"({"signal": [{"from": 0, "mode": "tiny"}], )" + c.capture + "}"));
    EXPECT_EQ(f.result.exitCode, 0) << c.what;
    ASSERT_EQ(f.stream.problem, "") << c.what;
    EXPECT_EQ(f.stream.statuses(),
              (std::vector<std::string>{kRunning, kTinyStatus, kSignal, kStopped}))
        << c.what;
    EXPECT_EQ(f.stream.count(kVideoPacket) > 0, c.pictures) << c.what << ": " << f.stream.summary();
    EXPECT_EQ(f.stream.count(kAudioPacket), f.events("inputFrame").size()) << c.what;
  }
}

// SIGTERM (a Node host's kill()) and SIGINT are a stop request, as the end of standard
// input is: the stop sequence runs, "stopped" is the last packet, exit code 0.
TEST(CaptureProcessThreadsTest, StopSignalsStopLikeTheEndOfInput) {
  for (const int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    CaptureProcess process({}, card(R"({"signal": [{"from": 0, "mode": "tiny"}]})"));
    ASSERT_TRUE(process.waitForFrames(5));
    process.child().signal(sig);
    const Finished f = process.wait();
    EXPECT_EQ(f.result.exitCode, 0);
    EXPECT_EQ(f.result.termSignal, 0);
    EXPECT_EQ(f.result.err, "");
    ASSERT_EQ(f.stream.problem, "");
    EXPECT_EQ(f.stream.statuses(),
              (std::vector<std::string>{kRunning, kTinyStatus, kSignal, kStopped}));
    EXPECT_EQ(f.stream.packets.back().payload, kStopped);
    EXPECT_EQ(f.inputCalls(),
              (std::vector<std::string>{
                  "setCallback:ok", "enableVideoInput:ok", "enableAudioInput:ok",
                  "startStreams:ok", "pauseStreams:ok", "enableVideoInput:ok", "flushStreams:ok",
                  "startStreams:ok", "stopStreams:ok", "disableVideoInput:ok",
                  "disableAudioInput:ok", "setCallback:ok"}));
  }
}

// A second stop signal while the stop waits on a card that never returns from StopStreams
// ends the capture at once with the went-away packet, last, and exit code 3.
TEST(CaptureProcessThreadsTest, SecondStopSignalEndsAStopTheCardHoldsUp) {
  CaptureProcess process({}, card(R"({"signal": [{"from": 0, "mode": "tiny"}], "stopHangs": true})"));
  ASSERT_TRUE(process.waitForFrames(5));
  process.child().signal(SIGTERM);
  ASSERT_TRUE(process.waitForRecord([](const std::vector<json>& lines) {
    for (const json& line : lines) {
      if (line.value("event", "") == "stopStreams" && line.value("result", "") == "hang") return true;
    }
    return false;
  }));
  process.child().signal(SIGTERM);
  const Finished f = process.wait();
  EXPECT_EQ(f.result.exitCode, 3);
  ASSERT_EQ(f.stream.problem, "");
  EXPECT_EQ(f.stream.statuses(), (std::vector<std::string>{kRunning, kTinyStatus, kSignal, kWentAway}));
  EXPECT_EQ(f.stream.packets.back().payload, kWentAway);
}

// A host that stops reading for longer than the watchdog waits: the card's callback sleeps
// in a write to the full pipe, so no frame comes, the watchdog fires and waits for the
// packet lock. When the host reads again the callback's packet goes out, and the error is
// the last packet whichever thread takes the lock next. Run a few times: the callback is
// ready with its next packet the moment its write is done.
TEST(CaptureProcessThreadsTest, WentAwayStaysLastAfterAHostThatStoppedReading) {
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    testsupport::ChildOptions options;
    options.stdoutHeld = true;
    CaptureProcess process({}, card(R"({"signal": [{"from": 0, "mode": "q180"}]})", kQuarterMode),
                           options);
    ASSERT_TRUE(testsupport::pollUntil(
        [&] { return bridge::aThreadWaitsOnAFullPipe(process.child().pid()); }, bridge::kPatience));
    // More than the three seconds and the half-second tick of the watchdog.
    std::this_thread::sleep_for(std::chrono::milliseconds(4500));
    process.child().releaseStdout();
    const Finished f = process.wait(10s);
    EXPECT_EQ(f.result.exitCode, 3);
    ASSERT_EQ(f.stream.problem, "");
    ASSERT_FALSE(f.stream.packets.empty());
    EXPECT_EQ(f.stream.packets.back().payload, kWentAway) << f.stream.summary();
  }
}

// A process frozen for longer than the watchdog's limit (a debugger, job control, a paused
// machine) is not a card that went away: frames arrive again once it runs, and the capture
// goes on until the host ends it. The watchdog, woken late, looks at the resume; the
// frames the card delivers after it show that the capture outlived that look.
TEST(CaptureProcessThreadsTest, FrozenProcessIsNotACardThatWentAway) {
  CaptureProcess process({}, card(R"({"signal": [{"from": 0, "mode": "tiny"}]})"));
  // Over a second of frames first: the watchdog has been watching for a while.
  ASSERT_TRUE(process.waitForFrames(40));
  process.freeze(5000ms);
  const size_t resumedAt = process.recordLines().size();
  // A second of frames after the resume.
  ASSERT_TRUE(process.waitForRecord([resumedAt](const std::vector<json>& lines) {
    size_t after = 0;
    for (size_t i = resumedAt; i < lines.size(); ++i) {
      after += lines[i].value("event", "") == "inputFrame";
    }
    return after >= 30;
  })) << process.summary();
  const Finished f = process.stop();
  EXPECT_EQ(f.result.exitCode, 0);
  ASSERT_EQ(f.stream.problem, "");
  EXPECT_EQ(f.stream.statuses(), (std::vector<std::string>{kRunning, kTinyStatus, kSignal, kStopped}))
      << f.stream.summary();
  EXPECT_EQ(f.stream.packets.back().payload, kStopped);
}

// A host that keeps reading, however slowly, only makes the card's callbacks wait: a
// 1080p picture of about 8 MB takes seconds to pass, longer than the watchdog's limit,
// yet the capture runs until the host ends it. Judged on whole pictures arriving.
TEST(CaptureProcessThreadsTest, SteadySlowReaderIsNeverToldTheDeviceWentAway) {
  struct Case {
    const char* what;
    size_t piece;
    std::chrono::microseconds pause;
  };
  const std::vector<Case> cases = {
      {"64 KiB pieces at about 2 MB a second", 65536, 32ms},
      {"one byte a read", 1, 0us},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ChildOptions options;
    options.outReadPiece = c.piece;
    options.outReadPause = c.pause;
    CaptureProcess process({}, card(R"({"signal": [{"from": 0, "mode": "Hp30"}]})"), options);
    ASSERT_TRUE(process.waitForPictures(2, 180s)) << process.summary();
    process.child().closeStdin();
    const Finished f = process.wait(180s);
    EXPECT_EQ(f.result.exitCode, 0);
    ASSERT_EQ(f.stream.problem, "") << f.stream.summary();
    ASSERT_FALSE(f.stream.statuses().empty());
    EXPECT_EQ(f.stream.statuses().front(), kRunning) << f.stream.summary();
    EXPECT_EQ(f.stream.packets.back().payload, kStopped) << f.stream.summary();
    for (const std::string& status : f.stream.statuses()) EXPECT_NE(status, kWentAway);
    for (const auto& p : f.stream.packets) {
      if (p.type == kVideoPacket) {
        EXPECT_EQ(p.payload.size(), 1920u * 1080 * 4);
      }
    }
  }
}

TEST(CaptureProcessThreadsTest, StallEndsWithWentAwayAndExit3) {
  struct Case {
    const char* what;
    std::string capture;
    const char* lastEvent;  // the record event of the last sign of life
    bool firstOfThem;       // its first occurrence (else its last)
    std::vector<std::string> statuses;
  };
  const std::vector<Case> cases = {
      {"after five frames", R"({"signal": [{"from": 0, "mode": "tiny"}], "stallAfter": 5})",
       "inputFrame", false, {kRunning, kTinyStatus, kSignal, kWentAway}},
      {"while the input is re-opened for a new mode",
       R"({"signal": [{"from": 0, "mode": "tiny"}], "stallAfter": 0})", "startStreams", true,
       {kRunning, kTinyStatus, kWentAway}},
  };
  for (const Case& c : cases) {
    CaptureProcess process({}, card(c.capture));
    // When the error arrives is when the watchdog fired; the exit follows at once.
    EXPECT_TRUE(process.child().waitForText(kWentAway, bridge::kPatience)) << c.what;
    const int64_t firedNs = testsupport::steadyNowNs();
    const Finished f = process.wait(10s);
    EXPECT_EQ(f.result.exitCode, 3) << c.what;
    ASSERT_EQ(f.stream.problem, "") << c.what;
    EXPECT_EQ(f.stream.statuses(), c.statuses) << c.what << ": " << f.stream.summary();
    EXPECT_EQ(f.stream.packets.back().payload, kWentAway) << c.what;
    EXPECT_EQ(kWentAway.size(), 65u);

    // The watchdog looks every half second and fires once more than 3 s have passed since
    // the last sign of life; allow for a busy machine on top.
    int64_t lastSign = 0;
    // Without a frame, the last sign of life is the start itself.
    for (const json& line : f.record) {
      if (line.value("event", "") != c.lastEvent || (c.firstOfThem && lastSign != 0)) continue;
      lastSign = line["ns"].get<int64_t>();
    }
    ASSERT_NE(lastSign, 0) << c.what;
    const double seconds = static_cast<double>(firedNs - lastSign) / 1e9;
    RecordProperty(c.firstOfThem ? "secondsWhileReopening" : "secondsAfterFrames",
                   std::to_string(seconds));
    EXPECT_GE(seconds, 3.0) << c.what;
    EXPECT_LE(seconds, 3.5 + 0.5) << c.what;
    EXPECT_TRUE(f.events("stopStreams").empty()) << c.what;
  }
}

}  // namespace
