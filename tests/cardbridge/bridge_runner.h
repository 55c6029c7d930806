// Runs the real cardbridge for process tests: with the simulated card driver on the
// loader's search path (default cards, or a scenario written to a temporary file), or
// with no card API at all.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/patience.h"
#include "tests/support/temp_dir.h"

namespace bridge {

using testsupport::kPatience;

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

inline testsupport::ChildResult runBridge(const BridgeRun& run) {
  static testsupport::TempDir dir{"cardbridge-test"};
  static int serial = 0;
  testsupport::ChildOptions options;
  options.args = run.args;
  options.stdinData = run.stdinData;
  options.unsetEnv = {"CARDSIM_SCENARIO", "CARDSIM_RECORD"};
  if (run.noCardApi) {
    options.unsetEnv.push_back("LD_LIBRARY_PATH");
  } else {
    options.env["LD_LIBRARY_PATH"] = CARDSIM_DIR;
    if (run.scenario) {
      options.env["CARDSIM_SCENARIO"] =
          dir.write("scenario" + std::to_string(++serial) + ".json", *run.scenario);
    }
    if (!run.recordPath.empty()) options.env["CARDSIM_RECORD"] = run.recordPath;
  }
  return testsupport::runChild(CARDBRIDGE_BIN, options);
}

// The bytes of a Status packet as the bridge writes it in --capture.
inline std::string statusPacket(const std::string& text) {
  const uint32_t words[6] = {0x424D5246u, 5u, static_cast<uint32_t>(text.size()), 0, 0, 0};
  std::string bytes;
  for (uint32_t w : words) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((w >> (8 * i)) & 0xFF));
  }
  return bytes + text;
}

}  // namespace bridge
