// Runs the real tvsender against the stand-in platform for process tests: a private
// folder with the world file, the control channel and the journal, the child process,
// and helpers to read the journal and the status lines. Every wait ends on the event it
// waits for (a journal line, a status line), or after testsupport::kPatience.
#pragma once

#include <nlohmann/json.hpp>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/patience.h"
#include "tests/support/temp_dir.h"

namespace castertest {

using Json = nlohmann::json;
using namespace std::chrono_literals;

struct CasterOptions {
  std::vector<std::string> args;  // after the program path
  std::optional<Json> world;      // none: the default world
  // How the streams are handed over and where the caster runs; arguments and environment
  // are filled in by the harness.
  testsupport::ChildOptions child = {};
};

// A folder of its own, removed with everything in it when the object goes.
using testsupport::TempDir;

class Caster {
 public:
  explicit Caster(CasterOptions options);

  testsupport::Child& child() { return *child_; }
  const TempDir& dir() const { return dir_; }

  // Journal entries so far (complete lines only).
  std::vector<Json> journal() const;
  // Waits for the first entry matching `match`; returns it, or nothing after the timeout.
  std::optional<Json> waitForJournal(const std::function<bool(const Json&)>& match,
                                     std::chrono::milliseconds timeout = testsupport::kPatience) const;
  // Appends one operation to the control channel.
  void control(const Json& op) const;
  // Appends many operations with one write, so the world reads them in one go.
  void controlAll(const std::vector<Json>& ops) const;
  // Waits until the journal's entries so far satisfy `done` (asked again at each change of
  // the file); false after the timeout.
  bool waitForJournalWhere(const std::function<bool(const std::vector<Json>&)>& done,
                           std::chrono::milliseconds timeout = testsupport::kPatience) const;
  // How many journal entries match `match`, waited for until there are at least `n`.
  size_t waitForJournalCount(const std::function<bool(const Json&)>& match, size_t n) const;
  // Waits for `count` status lines and returns them parsed.
  std::vector<Json> waitForStatus(size_t count, std::chrono::milliseconds timeout = testsupport::kPatience);
  // Waits until the whole status lines so far satisfy `done`; false after the timeout.
  bool waitForStatusWhere(const std::function<bool(const std::vector<Json>&)>& done,
                          std::chrono::milliseconds timeout = testsupport::kPatience);
  std::vector<Json> status();
  // Waits until the caster has written its ready line with "pid".
  void waitUntilReady();

 private:
  TempDir dir_{"tvsender-test"};
  std::unique_ptr<testsupport::Child> child_;
};

// Journal helpers.
bool isCall(const Json& entry, const std::string& name);
bool isEvent(const Json& entry, const std::string& name);
std::vector<Json> calls(const std::vector<Json>& journal, const std::string& name);
std::vector<Json> parseLines(const std::string& text);
// Whether signal `number` waits, undelivered, for a thread of process `pid` to take it.
bool signalPending(pid_t pid, int number);
// How many of `lines` equal `line`.
size_t count(const std::vector<Json>& lines, const Json& line);

}  // namespace castertest
