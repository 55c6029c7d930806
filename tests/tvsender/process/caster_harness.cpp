#include "tests/tvsender/process/caster_harness.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace castertest {

Caster::Caster(CasterOptions options) {
  testsupport::ChildOptions child = std::move(options.child);
  child.args = options.args;
  child.env["TVSENDER_JOURNAL"] = dir_.file("journal.jsonl");
  child.env["TVSENDER_CONTROL"] = dir_.file("control.jsonl");
  if (options.world) {
    dir_.write("world.json", options.world->dump());
    child.env["TVSENDER_WORLD"] = dir_.file("world.json");
  } else {
    child.unsetEnv.push_back("TVSENDER_WORLD");
  }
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
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    for (const Json& entry : journal())
      if (match(entry)) return entry;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
}

void Caster::control(const Json& op) const { controlAll(std::vector<Json>{op}); }

void Caster::controlAll(const std::vector<Json>& ops) const {
  std::string line;
  for (const Json& op : ops) line += op.dump() + "\n";
  int fd = open(dir_.file("control.jsonl").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot open the control channel");
  ssize_t n = ::write(fd, line.data(), line.size());
  close(fd);
  if (n != static_cast<ssize_t>(line.size())) throw std::runtime_error("short control write");
}

std::vector<Json> Caster::waitForStatus(size_t count, std::chrono::milliseconds timeout) {
  child_->waitForLines(count, timeout);
  return status();
}

std::vector<Json> Caster::status() {
  std::string text = child_->out();
  text.erase(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
  return parseLines(text);
}

void Caster::waitUntilReady() {
  if (!child_->waitForText("\"pid\":", testsupport::kPatience)) throw std::runtime_error("the caster never became ready");
}

bool isCall(const Json& entry, const std::string& name) { return entry.value("call", "") == name; }
bool isEvent(const Json& entry, const std::string& name) { return entry.value("event", "") == name; }

std::vector<Json> calls(const std::vector<Json>& journal, const std::string& name) {
  std::vector<Json> out;
  for (const Json& entry : journal)
    if (isCall(entry, name)) out.push_back(entry);
  return out;
}

}  // namespace castertest
