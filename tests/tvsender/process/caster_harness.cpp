/*
 * Runs the caster as a child process and talks to it through files in a temporary folder. The
 * constructor passes the file paths in the environment; the child's journal is read back as JSON
 * lines, commands are appended to a control file, and status lines come from its standard output.
 * The waiting methods re-read and re-parse everything so far on each check, so their predicates
 * see the full history and not just what is new.
 */
#include "tests/tvsender/process/caster_harness.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "tests/support/file_watch.h"

namespace castertest {

Caster::Caster(CasterOptions options) {
  testsupport::ChildOptions child = std::move(options.child);
  // Set after the caller's child options are taken over, so these arguments and paths win over any
  // given there.
  child.args = options.args;
  child.env["TVSENDER_JOURNAL"] = dir_.file("journal.jsonl");
  child.env["TVSENDER_CONTROL"] = dir_.file("control.jsonl");
  if (options.world) {
    dir_.write("world.json", options.world->dump());
    child.env["TVSENDER_WORLD"] = dir_.file("world.json");
  } else {
    // Otherwise a value in the test's own environment could reach the child.
    child.unsetEnv.push_back("TVSENDER_WORLD");
  }
  // Started last, so the world file is already written when the child looks for it.
  child_ = std::make_unique<testsupport::Child>(TVSENDER_BIN, child);
}

std::vector<Json> parseLines(const std::string& text) {
  std::vector<Json> out;
  for (const std::string& line : testsupport::splitLines(text)) out.push_back(Json::parse(line));
  return out;
}

std::vector<Json> Caster::journal() const {
  std::string text = testsupport::readFile(dir_.file("journal.jsonl"));
  // Only whole lines: the caster may be writing the next one right now.
  text.erase(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
  return parseLines(text);
}

std::optional<Json> Caster::waitForJournal(const std::function<bool(const Json&)>& match,
                                           std::chrono::milliseconds timeout) const {
  std::optional<Json> found;
  waitForJournalWhere(
      [&](const std::vector<Json>& journal) {
        for (const Json& entry : journal) {
          if (match(entry)) {
            // Copied out, because the parsed journal lasts only for this check.
            found = entry;
            return true;
          }
        }
        return false;
      },
      timeout);
  return found;
}

bool Caster::waitForJournalWhere(const std::function<bool(const std::vector<Json>&)>& done,
                                 std::chrono::milliseconds timeout) const {
  testsupport::FileWatch watch(dir_.file("journal.jsonl"));
  return watch.waitUntil([&] { return done(journal()); }, timeout);
}

// Returns the count from the last check, so after a timeout it is below n, and it may exceed n
// when several entries arrive together. Callers compare it themselves.
size_t Caster::waitForJournalCount(const std::function<bool(const Json&)>& match, size_t n) const {
  size_t seen = 0;
  waitForJournalWhere([&](const std::vector<Json>& journal) {
    seen = static_cast<size_t>(std::count_if(journal.begin(), journal.end(), match));
    return seen >= n;
  });
  return seen;
}

void Caster::control(const Json& op) const { controlAll(std::vector<Json>{op}); }

void Caster::controlAll(const std::vector<Json>& ops) const {
  // All operations go out in one append, so the caster is not handed the batch one write at a
  // time. A partial write throws and is not retried, as a retry could split a line.
  std::string line;
  for (const Json& op : ops) line += op.dump() + "\n";
  int fd = open(dir_.file("control.jsonl").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot open the control channel");
  ssize_t n = ::write(fd, line.data(), line.size());
  close(fd);
  if (n != static_cast<ssize_t>(line.size())) throw std::runtime_error("short control write");
}

// Returns all whole lines present after the wait, which can be more than `count`.
std::vector<Json> Caster::waitForStatus(size_t count, std::chrono::milliseconds timeout) {
  child_->waitForLines(count, timeout);
  return status();
}

bool Caster::waitForStatusWhere(const std::function<bool(const std::vector<Json>&)>& done,
                                std::chrono::milliseconds timeout) {
  return child_->waitForOutputWhere(
      [&](std::string_view out) {
        // Cuts off an unfinished last line, which would not parse: from one full line and half of
        // the next, only the first is passed on. With no newline yet, the predicate gets an empty
        // list.
        std::string text(out.substr(0, out.rfind('\n') == std::string_view::npos ? 0 : out.rfind('\n') + 1));
        return done(parseLines(text));
      },
      timeout);
}

std::vector<Json> Caster::status() {
  std::string text = child_->out();
  text.erase(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
  return parseLines(text);
}

void Caster::waitUntilReady() {
  if (!child_->waitForText("\"pid\":", testsupport::kPatience)) throw std::runtime_error("the caster never became ready");
}

bool signalPending(pid_t pid, int number) {
  std::string status = testsupport::readFile("/proc/" + std::to_string(pid) + "/status");
  size_t at = status.find("ShdPnd:");
  if (at == std::string::npos) return false;
  // Skips the seven characters of the label and reads the hexadecimal mask of signals pending for
  // the whole process. Signal n is bit n - 1, so SIGTERM, 15, shows as 0x4000.
  unsigned long long mask = std::stoull(status.substr(at + 7), nullptr, 16);
  return (mask >> (number - 1)) & 1;
}

size_t count(const std::vector<Json>& lines, const Json& line) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// An entry without the key reads as an empty string, so events and calls can share one journal and
// be told apart here.
bool isCall(const Json& entry, const std::string& name) { return entry.value("call", "") == name; }
bool isEvent(const Json& entry, const std::string& name) { return entry.value("event", "") == name; }

std::vector<Json> calls(const std::vector<Json>& journal, const std::string& name) {
  std::vector<Json> out;
  for (const Json& entry : journal)
    if (isCall(entry, name)) out.push_back(entry);
  return out;
}

}  // namespace castertest
