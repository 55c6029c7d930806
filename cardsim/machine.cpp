/*
 * Keeps one shared set of simulated cards for the process and hands it out again while its inputs
 * are unchanged. currentMachine reads the environment and the scenario file before taking the
 * cache lock, then compares path, text and record path under it. Only a difference leads to
 * parsing and a new Machine.
 */
#include "cardsim/machine.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace cardsim {
namespace {

// Scenario files are small; anything bigger is a mistake, not a machine.
constexpr long kMaxScenarioBytes = 16L << 20;

bool readFile(const std::string& path, std::string* text, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    *error = std::strerror(errno);
    return false;
  }
  text->clear();
  char buffer[65536];
  size_t n;
  bool ok = true;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    text->append(buffer, n);
    // The limit is tested after appending, so exactly 16 MiB passes and the text overshoots by at
    // most one buffer before the loop stops.
    if (static_cast<long>(text->size()) > kMaxScenarioBytes) {
      *error = "larger than 16 MiB";
      ok = false;
      break;
    }
  }
  // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
  if (ok && std::ferror(file)) {
    *error = std::strerror(errno);
    ok = false;
  }
  std::fclose(file);
  return ok;
}

std::string envText(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

struct MachineCache {
  std::mutex mu;
  std::string scenarioPath;
  std::string scenarioText;
  std::string recordPath;
  std::shared_ptr<Machine> machine;
};

MachineCache& cache() {
  // Never destroyed: objects handed out may outlive static destruction at process exit.
  static MachineCache* const instance = new MachineCache;
  return *instance;
}

}  // namespace

Machine::Machine(Scenario scenario, std::shared_ptr<Record> record)
    : scenario_(std::move(scenario)), record_(std::move(record)) {
  const int64_t madeNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
  // states_ and timings_ are indexed like scenario_.cards. One madeNs serves every card, so their
  // clocks share a starting instant.
  for (const CardSpec& card : scenario_.cards) {
    states_.push_back(std::make_unique<CardState>());
    timings_.push_back(cardTiming(card.clock, madeNs));
  }
}

std::optional<int64_t> Machine::setting(int index, uint32_t item) {
  CardState& s = state(index);
  std::lock_guard<std::mutex> lock(s.mu);
  auto it = s.settings.find(item);
  if (it == s.settings.end()) return std::nullopt;
  return it->second;
}

std::shared_ptr<Machine> currentMachine(std::string* error) {
  const std::string scenarioPath = envText("CARDSIM_SCENARIO");
  const std::string recordPath = envText("CARDSIM_RECORD");
  std::string text;
  std::string why;
  if (!scenarioPath.empty() && !readFile(scenarioPath, &text, &why)) {
    *error = "scenario " + scenarioPath + ": " + why;
    return nullptr;
  }

  MachineCache& c = cache();
  std::lock_guard<std::mutex> lock(c.mu);
  // Comparing the text itself means a file edited in place is noticed, even under the same path.
  if (c.machine && c.scenarioPath == scenarioPath && c.scenarioText == text &&
      c.recordPath == recordPath) {
    return c.machine;
  }
  Scenario scenario;
  if (scenarioPath.empty()) {
    scenario = defaultScenario();
  } else if (!parseScenario(text, &scenario, &why)) {
    *error = "scenario " + scenarioPath + ": " + why;
    return nullptr;
  }
  // The cache changes only after a successful parse, so a broken scenario leaves the earlier
  // machine and its key in place.
  c.machine = std::make_shared<Machine>(std::move(scenario), Record::open(recordPath));
  c.scenarioPath = scenarioPath;
  c.scenarioText = std::move(text);
  c.recordPath = recordPath;
  return c.machine;
}

}  // namespace cardsim
