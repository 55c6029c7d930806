// Two real bridges on one loopback cable: cardbridge --run plays a picture and sound on a
// simulated card in one process, cardbridge --capture takes them from the cabled card's
// input in another. The capture starts first, with nothing playing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "tests/cardbridge/bridge_process.h"
#include "tests/support/in_packet.h"
#include "tests/support/natural_picture.h"
#include "tests/support/packet_stream.h"
#include "tests/support/sound_match.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testsupport::kAudioPacket;
using testsupport::kVideoPacket;

constexpr int kWidth = 320, kHeight = 180;

// The bytes of `data` as a packet's payload.
std::string inPacket(uint32_t type, const void* data, size_t length) {
  return testsupport::inPacket(type, std::string_view(static_cast<const char*>(data), length));
}

std::vector<int16_t> playedSound(size_t sampleFrames) {
  std::vector<int16_t> samples(sampleFrames * 2);
  uint32_t x = 7;
  for (size_t i = 0; i < sampleFrames; ++i) {
    x = x * 1103515245u + 12345u;
    samples[i * 2] = static_cast<int16_t>(x >> 16);
    samples[i * 2 + 1] = static_cast<int16_t>(x >> 8);
  }
  return samples;
}

// The number of frames the input has delivered with (or without) a signal.
size_t framesWithSignal(const std::vector<json>& record, bool signal) {
  size_t n = 0;
  for (const json& line : record) {
    n += line.value("event", "") == "inputFrame" && line.value("signal", !signal) == signal;
  }
  return n;
}

TEST(LoopbackProcessThreadsTest, PlayoutInOneProcessComesBackThroughCaptureInAnother) {
  const std::string cable = "bridge-test-" + std::to_string(::getpid());
  const std::string mode = R"({"code": "lp50", "name": "Loop 50", "width": 320, "height": 180,
                                "frameDuration": 1000, "timeScale": 50000})";
  const std::string playoutCards = R"({"cards": [{"name": "Out", "input": "none", "modes": [)" +
                                   mode + R"(]}], "cables": [{"name": ")" + cable +
                                   R"(", "output": 0}]})";
  const std::string captureCards = R"({"cards": [{"name": "In", "output": "none", "modes": [)" +
                                   mode + R"(]}], "cables": [{"name": ")" + cable +
                                   R"(", "input": 0}]})";

  bridge::BridgeProcess capture({"--capture"}, captureCards);
  ASSERT_TRUE(capture.waitForFrames(3));  // running, with nothing on the cable
  EXPECT_EQ(framesWithSignal(capture.recordLines(), true), 0u);

  bridge::BridgeProcess playout({"--run", "--mode", "lp50", "--channels", "2"}, playoutCards);
  ASSERT_TRUE(playout.child().waitForText("\n", bridge::kPatience));
  EXPECT_EQ(playout.child().out(), "{\"state\":\"running\",\"width\":320,\"height\":180,\"audio\":true}\n");
  const std::vector<uint8_t> picture = testsupport::naturalPictureBgra(kWidth, kHeight);
  const std::vector<int16_t> sound = playedSound(24000);  // 0.5 s
  ASSERT_TRUE(playout.child().write(inPacket(1, picture.data(), picture.size()) +
                                    inPacket(2, sound.data(), sound.size() * 2)));

  // The capture finds the signal, re-opens in its format and takes pictures and sound.
  ASSERT_TRUE(capture.waitForRecord(
      [](const std::vector<json>& r) { return framesWithSignal(r, true) >= 30; }));
  const bridge::Ended played = playout.stop();
  EXPECT_EQ(played.result.exitCode, 0);
  // Playback stopped: the signal goes.
  const size_t lostBefore = framesWithSignal(capture.recordLines(), false);
  ASSERT_TRUE(capture.waitForRecord([lostBefore](const std::vector<json>& r) {
    return framesWithSignal(r, false) > lostBefore + 2;
  }));
  const bridge::Ended captured = capture.stop();
  std::remove(("/dev/shm/cardsim-cable-" + cable).c_str());

  EXPECT_EQ(captured.result.exitCode, 0);
  ASSERT_EQ(captured.stream.problem, "") << captured.stream.summary();
  // On a machine too busy to show the playing process's frames for half a second the
  // signal may drop out and come back in between; it always comes first and goes last.
  std::vector<std::string> statuses = captured.stream.statuses();
  ASSERT_GE(statuses.size(), 5u) << captured.stream.summary();
  EXPECT_EQ(std::vector<std::string>(statuses.begin(), statuses.begin() + 3),
            (std::vector<std::string>{R"({"state":"running"})",
                                      R"({"state":"signal","mode":"Loop 50","width":320,"height":180})",
                                      R"({"state":"signal"})"}));
  EXPECT_EQ(std::vector<std::string>(statuses.end() - 2, statuses.end()),
            (std::vector<std::string>{R"({"state":"nosignal"})", R"({"state":"stopped"})"}));
  for (size_t i = 3; i + 2 < statuses.size(); ++i) {
    EXPECT_EQ(statuses[i], i % 2 ? R"({"state":"nosignal"})" : R"({"state":"signal"})") << i;
  }

  // Every picture is the played one, within what 4:2:2 YUV keeps of it; the first ones
  // may come before the picture arrived (black).
  double best = 0;
  size_t pictures = 0;
  std::vector<int16_t> heard;
  for (const auto& p : captured.stream.packets) {
    if (p.type == kAudioPacket) {
      const auto* s = reinterpret_cast<const int16_t*>(p.payload.data());
      heard.insert(heard.end(), s, s + p.payload.size() / 2);
    }
    if (p.type != kVideoPacket) continue;
    ASSERT_EQ(p.wordA, static_cast<uint32_t>(kWidth));
    ASSERT_EQ(p.wordB, static_cast<uint32_t>(kHeight));
    ++pictures;
    const std::vector<uint8_t> rgba(p.payload.begin(), p.payload.end());
    best = std::max(best, testsupport::psnrRgbaAgainstBgra(rgba, picture));
  }
  EXPECT_GE(pictures, 10u);
  EXPECT_GT(best, 38.0);
  RecordProperty("psnr", std::to_string(best));

  // The sound, sample for sample: at least 100 ms of it in one piece (the cable skips ahead
  // when its reader falls behind, as it may on a busy machine).
  EXPECT_GE(testsupport::longestPlayedStretch(sound, heard), 2u * 4800)
      << "no 100 ms of the played sound came through whole";
}

}  // namespace
