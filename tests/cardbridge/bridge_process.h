// The real cardbridge in process tests, the one harness for them all: a run to its end
// (`runBridge`: standard input given at once, the simulated card driver on the loader's
// search path with its default cards or a scenario, or no card API at all), and a bridge
// the test talks to while it runs (`BridgeProcess`: standard input held open, the
// simulated card's record of what the bridge asked of it).
//
// Promises: every wait is on an event and ends as soon as it holds: output seen (a line, a
// text), a record line (the record's file changing, tests/support/file_watch.h), or the
// process's exit. Deadlines are testsupport::kPatience unless a test says otherwise.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/card_record.h"
#include "tests/support/child_process.h"
#include "tests/support/clock.h"
#include "tests/support/file_watch.h"
#include "tests/support/packet_stream.h"
#include "tests/support/patience.h"
#include "tests/support/temp_dir.h"

namespace bridge {

using testsupport::kPatience;

// --- A run to its end ---------------------------------------------------------------------

struct BridgeRun {
  std::vector<std::string> args;
  std::optional<std::string> scenario;  // JSON text; none: the default cards
  bool noCardApi = false;               // leave the driver off the search path
  std::string recordPath;               // CARDSIM_RECORD when not empty
  std::string stdinData;

  BridgeRun& recording(const std::string& path) {
    recordPath = path;
    return *this;
  }
};

// The cards of a scenario (JSON text, as cardsim/README.md describes it).
inline BridgeRun withCards(std::vector<std::string> args, std::string scenario) {
  BridgeRun run;
  run.args = std::move(args);
  run.scenario = std::move(scenario);
  return run;
}

// The simulated driver's default cards.
inline BridgeRun withDefaultCards(std::vector<std::string> args) {
  BridgeRun run;
  run.args = std::move(args);
  return run;
}

// No card API on the loader's search path.
inline BridgeRun withoutCardApi(std::vector<std::string> args) {
  BridgeRun run;
  run.args = std::move(args);
  run.noCardApi = true;
  return run;
}

// The folder for scenarios and records, and a new name in it for each.
inline std::string scratchFile(const std::string& stem, const std::string& suffix) {
  static testsupport::TempDir dir{"cardbridge-test"};
  static int serial = 0;
  return dir.file(stem + std::to_string(++serial) + suffix);
}

// The environment that puts the simulated driver, and a scenario, before the bridge.
inline void simulatedCards(testsupport::ChildOptions& options,
                           const std::optional<std::string>& scenario,
                           const std::string& recordPath) {
  options.unsetEnv = {"CARDSIM_SCENARIO", "CARDSIM_RECORD"};
  options.env["LD_LIBRARY_PATH"] = CARDSIM_DIR;
  if (scenario) {
    const std::string path = scratchFile("scenario", ".json");
    testsupport::writeFile(path, *scenario);
    options.env["CARDSIM_SCENARIO"] = path;
  }
  if (!recordPath.empty()) options.env["CARDSIM_RECORD"] = recordPath;
}

inline testsupport::ChildResult runBridge(const BridgeRun& run) {
  testsupport::ChildOptions options;
  options.args = run.args;
  options.stdinData = run.stdinData;
  if (run.noCardApi) {
    options.unsetEnv = {"CARDSIM_SCENARIO", "CARDSIM_RECORD", "LD_LIBRARY_PATH"};
  } else {
    simulatedCards(options, run.scenario, run.recordPath);
  }
  return testsupport::runChild(CARDBRIDGE_BIN, options);
}

// Whether a thread of process `pid` sleeps in a write to a full pipe (a host that stopped
// reading holds it there).
inline bool aThreadWaitsOnAFullPipe(pid_t pid) {
  std::error_code error;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    const std::string where = testsupport::readFile((task.path() / "wchan").string());
    if (where.find("pipe_write") != std::string::npos) return true;
  }
  return false;
}

// --- The record (read by tests/support/card_record.h) -----------------------------------

struct Ended {
  testsupport::ChildResult result;
  testsupport::PacketStream stream;  // standard output as packets
  std::vector<nlohmann::json> record;
  int64_t exitSeenNs = 0;  // steady clock, when the test saw the exit

  std::vector<nlohmann::json> events(const std::string& name) const {
    return testsupport::recordEvents(record, name);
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

// --- A bridge the test talks to ----------------------------------------------------------

class BridgeProcess {
 public:
  // `options` says how the streams are handed over (non-blocking, closed, read slowly);
  // its arguments and environment are filled in here.
  BridgeProcess(std::vector<std::string> args, std::optional<std::string> scenario,
                testsupport::ChildOptions options = {})
      : recordPath_(scratchFile("record", ".jsonl")), watch_(recordPath_) {
    options.args = std::move(args);
    options.keepStdinOpen = true;
    simulatedCards(options, scenario, recordPath_);
    child_ = std::make_unique<testsupport::Child>(CARDBRIDGE_BIN, options);
  }

  testsupport::Child& child() { return *child_; }
  // The record's path, and its lines so far.
  const std::string& record() const { return recordPath_; }
  std::vector<nlohmann::json> recordLines() const { return testsupport::readRecord(recordPath_); }

  // Waits for the "running" line; the steady clock when it was seen, or 0 when it never came.
  int64_t waitRunning() {
    if (!child_->waitForText("\"state\":\"running\"", kPatience)) return 0;
    return testsupport::steadyNowNs();
  }

  // Waits until the record's whole lines satisfy `done`, asked again each time the record
  // grows; false when the deadline passed first. Lines as nlohmann::json or, where the
  // order of their fields matters, nlohmann::ordered_json.
  bool waitForRecord(const std::function<bool(const std::vector<nlohmann::json>&)>& done,
                     std::chrono::milliseconds timeout = kPatience) {
    return watch_.waitUntil(
        [&] { return done(testsupport::readWholeRecordLines<nlohmann::json>(recordPath_)); },
        timeout);
  }
  bool waitForRecord(const std::function<bool(const std::vector<nlohmann::ordered_json>&)>& done,
                     std::chrono::milliseconds timeout = kPatience) {
    return watch_.waitUntil(
        [&] {
          return done(testsupport::readWholeRecordLines<nlohmann::ordered_json>(recordPath_));
        },
        timeout);
  }

  // Capture: waits until the card has delivered `n` frames to the input in all.
  bool waitForFrames(size_t n, std::chrono::milliseconds timeout = kPatience) {
    return waitForRecord(
        [n](const std::vector<nlohmann::json>& lines) { return count(lines, "inputFrame") >= n; },
        timeout);
  }
  // Playout: waits until the card has shown a frame with this picture's checksum.
  bool waitUntilShown(const std::string& pictureChecksum, std::chrono::milliseconds timeout = kPatience) {
    return waitForRecord(
        [&](const std::vector<nlohmann::json>& lines) {
          for (const nlohmann::json& f : lines) {
            if (f.value("event", "") == "frame" && f.value("shown", false) &&
                f.value("checksum", "") == pictureChecksum) {
              return true;
            }
          }
          return false;
        },
        timeout);
  }
  // Playout: how many frames the card has made so far (shown or not).
  size_t framesMade() const {
    return framesIn(testsupport::readWholeRecordLines<nlohmann::json>(recordPath_));
  }
  template <class Json>
  static size_t framesIn(const std::vector<Json>& lines) {
    return count(lines, "frame");
  }

  // Freezes the whole process, the simulated card's threads with it, as a debugger, job
  // control or a paused machine would: SIGSTOP, `forHowLong`, SIGCONT. The freeze is the
  // scenario itself, so this is the one place a test sleeps for a time.
  void freeze(std::chrono::milliseconds forHowLong) {
    child_->signal(SIGSTOP);
    std::this_thread::sleep_for(forHowLong);
    child_->signal(SIGCONT);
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
    e.record = recordLines();
    return e;
  }

 private:
  template <class Json>
  static size_t count(const std::vector<Json>& lines, const std::string& event) {
    return testsupport::recordEvents(lines, event).size();
  }

  std::string recordPath_;
  testsupport::FileWatch watch_;
  std::unique_ptr<testsupport::Child> child_;
};

}  // namespace bridge
