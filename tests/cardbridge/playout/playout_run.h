// What the process tests of --run share: the simulated card they play on (a small 60 fps
// mode and 1080p30), packets and pictures to send (packets by tests/support/in_packet.h),
// and the card's record read back (tests/support/card_record.h: its calls and the frames
// it showed). The bridge itself runs in the process harness,
// tests/cardbridge/bridge_process.h.
#pragma once

#include <gtest/gtest.h>
#include <xxhash.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/cardbridge/bridge_process.h"
#include "tests/support/card_record.h"
#include "tests/support/in_packet.h"

namespace playout_run {

using json = nlohmann::ordered_json;
using bridge::kPatience;
using std::chrono::milliseconds;
using testsupport::Child;
using testsupport::ChildOptions;
using testsupport::ChildResult;

// One output-only card with a small 60 fps mode (quick to feed) and 1080p30.
constexpr int kWidth = 64;
constexpr int kHeight = 32;
constexpr size_t kFrameBytes = kWidth * kHeight * 4;
constexpr int64_t kPeriodNs = 1000000000 / 60;

inline std::string scenarioWith(const json& playout = json::object(), const char* output = "current") {
  json card = {{"name", "Out"},
               {"output", output},
               {"input", "none"},
               {"modes",
                {{{"code", "tiny"}, {"width", kWidth}, {"height", kHeight},
                  {"frameDuration", 1000}, {"timeScale", 60000}},
                 {{"code", "Hp30"}}}}};
  if (!playout.empty()) card["playout"] = playout;
  return json{{"cards", {card}}}.dump();
}

inline const std::vector<std::string> kTinyArgs = {"--run", "--device", "0", "--mode", "tiny"};

inline std::string runningLine(int width, int height, bool audio) {
  return "{\"state\":\"running\",\"width\":" + std::to_string(width) +
         ",\"height\":" + std::to_string(height) + ",\"audio\":" + (audio ? "true" : "false") +
         "}\n";
}
inline const std::string kStopped = "{\"state\":\"stopped\"}\n";
inline const std::string kWentAway =
    "{\"state\":\"error\",\"error\":\"The device went away. Reconnecting\xE2\x80\xA6\"}\n";

inline std::string packet(uint32_t type, const std::string& payload, uint32_t magic = wire::kPacketMagic) {
  return testsupport::inPacket(wire::InHeader{magic, type, 0, 0}, payload);
}

// A picture whose bytes depend on `seed`, so each has its own checksum.
inline std::string picture(int seed, size_t bytes = kFrameBytes) {
  std::string p(bytes, '\0');
  for (size_t i = 0; i < bytes; ++i) p[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed) * 31 + 1) & 0xFF);
  return p;
}

inline std::string checksum(const std::string& bytes) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx",
                static_cast<unsigned long long>(XXH3_64bits(bytes.data(), bytes.size())));
  return text;
}

inline int64_t monotonicNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The record's lines, or those of one event; each line not JSON fails the test.
inline std::vector<json> recordLines(const std::string& path, const std::string& event = "") {
  std::vector<json> lines = testsupport::readRecordExpectingJson<json>(path);
  return event.empty() ? lines : testsupport::recordEvents(lines, event);
}

// The card's playout calls, in order, as "event field=value ..." without pid and time.
inline std::vector<std::string> playoutCalls(const std::string& path) {
  static const std::vector<std::string> kCalls = {
      "videoCallback", "audioCallback", "enableVideo", "enableAudio", "audioPreroll",
      "start",         "stop",          "disableVideo", "disableAudio"};
  std::vector<std::string> calls;
  for (const json& line : recordLines(path)) {
    const std::string event = line.value("event", "");
    if (std::find(kCalls.begin(), kCalls.end(), event) == kCalls.end()) continue;
    std::string text = event;
    for (const auto& [key, value] : line.items()) {
      if (key == "card" || key == "event" || key == "pid" || key == "ns") continue;
      text += " " + key + "=" + (value.is_string() ? value.get<std::string>() : value.dump());
    }
    calls.push_back(text);
  }
  return calls;
}

// The frames the card showed, in order.
struct Shown {
  int64_t index;
  std::string checksum;
  bool black;
  int64_t ns;
};
inline std::vector<Shown> shownFrames(const std::string& path) {
  std::vector<Shown> shown;
  for (const json& f : recordLines(path, "frame")) {
    if (!f["shown"].get<bool>()) continue;
    shown.push_back({f["index"].get<int64_t>(), f["checksum"].get<std::string>(),
                     f["black"].get<bool>(), f["ns"].get<int64_t>()});
  }
  return shown;
}

// A bridge run the test talks to while it plays (tests/cardbridge/bridge_process.h).
using Playout = bridge::BridgeProcess;

// Runs the bridge on `input` (standard input closed after it) and keeps the record.
inline testsupport::ChildResult runWithRecord(bridge::BridgeRun run, const std::string& input, testsupport::TempDir& dir,
                          std::string* record) {
  *record = dir.file("record" + std::to_string(monotonicNs()) + ".jsonl");
  run.stdinData = input;
  run.recording(*record);
  return bridge::runBridge(run);
}

}  // namespace playout_run
