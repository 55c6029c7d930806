// A running cardbridge for process tests that talk to it over time: the simulated cards of
// a scenario, a record of what the bridge asked of them, standard input held open until the
// test lets go, and the output split into packets (--capture) once it has ended.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/cardbridge/bridge_runner.h"
#include "tests/support/child_process.h"
#include "tests/support/clock.h"
#include "tests/support/packet_stream.h"

namespace bridge {

// The record file's lines (lines that are not JSON become discarded values).
inline std::vector<nlohmann::json> readRecord(const std::string& path) {
  std::vector<nlohmann::json> lines;
  for (const std::string& text : testsupport::splitLines(testsupport::readFile(path))) {
    lines.push_back(nlohmann::json::parse(text, nullptr, false));
  }
  return lines;
}

struct Ended {
  testsupport::ChildResult result;
  testsupport::PacketStream stream;  // standard output as packets
  std::vector<nlohmann::json> record;
  int64_t exitSeenNs = 0;  // steady clock, when the test saw the exit

  std::vector<nlohmann::json> events(const std::string& name) const {
    std::vector<nlohmann::json> found;
    for (const nlohmann::json& line : record) {
      if (line.value("event", "") == name) found.push_back(line);
    }
    return found;
  }
  // The input calls, in order, as "event:result" texts.
  std::vector<std::string> inputCalls() const {
    std::vector<std::string> calls;
    for (const nlohmann::json& line : record) {
      const std::string event = line.value("event", "");
      if (event.find("Input") != std::string::npos ||
          event.find("Streams") != std::string::npos || event == "setCallback") {
        calls.push_back(event + ":" + line.value("result", ""));
      }
    }
    return calls;
  }
};

class BridgeProcess {
 public:
  // `options` says how the streams are handed over (non-blocking, closed, read slowly);
  // its arguments and environment are filled in here.
  BridgeProcess(std::vector<std::string> args, std::optional<std::string> scenario,
                testsupport::ChildOptions options = {}) {
    static testsupport::TempDir dir{"cardbridge-test"};
    static int serial = 0;
    const std::string stem = "process" + std::to_string(++serial);
    recordPath_ = dir.file(stem + ".jsonl");
    options.args = std::move(args);
    options.keepStdinOpen = true;
    options.unsetEnv = {"CARDSIM_SCENARIO", "CARDSIM_RECORD"};
    options.env["LD_LIBRARY_PATH"] = CARDSIM_DIR;
    options.env["CARDSIM_RECORD"] = recordPath_;
    if (scenario) options.env["CARDSIM_SCENARIO"] = dir.write(stem + ".json", *scenario);
    child_ = std::make_unique<testsupport::Child>(CARDBRIDGE_BIN, options);
  }

  testsupport::Child& child() { return *child_; }
  const std::string& recordPath() const { return recordPath_; }
  std::vector<nlohmann::json> record() const { return readRecord(recordPath_); }

  // Waits until the record satisfies `done`; false on timeout. The record is still being
  // written, so `done` sees only its whole lines. The default deadline holds for a
  // sanitizer build on a busy machine; a wait that succeeds ends at once.
  bool waitForRecord(const std::function<bool(const std::vector<nlohmann::json>&)>& done,
                     std::chrono::milliseconds timeout = kPatience) {
    return testsupport::pollUntil(
        [&] {
          std::vector<nlohmann::json> lines = record();
          lines.erase(std::remove_if(lines.begin(), lines.end(),
                                     [](const nlohmann::json& line) { return !line.is_object(); }),
                      lines.end());
          return done(lines);
        },
        timeout);
  }

  // Waits until the card has delivered `n` frames to the input in all.
  bool waitForFrames(size_t n, std::chrono::milliseconds timeout = kPatience) {
    return waitForRecord(
        [n](const std::vector<nlohmann::json>& lines) {
          size_t frames = 0;
          for (const auto& line : lines) frames += line.value("event", "") == "inputFrame";
          return frames >= n;
        },
        timeout);
  }

  // Closes standard input (the stop request) and waits for the end.
  Ended stop() {
    child_->closeStdin();
    return wait();
  }

  // Waits for the process to end by itself.
  Ended wait(std::chrono::milliseconds timeout = kPatience) {
    Ended e;
    e.result = child_->wait(timeout);
    e.exitSeenNs = testsupport::steadyNowNs();
    e.stream = testsupport::splitPackets(e.result.out);
    e.record = record();
    return e;
  }

 private:
  std::string recordPath_;
  std::unique_ptr<testsupport::Child> child_;
};

}  // namespace bridge
