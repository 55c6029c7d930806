/*
 * Cuts a byte stream into lines on a background thread and turns them into state that callers can
 * wait for. readAll splits the stream and passes lines to lookAt, which sorts them, while
 * waitRunning and takeFreed sleep on changed_ until state guarded by mu_ moves. The counts and the
 * kept text take no lock, so they may be read once finish() has joined the thread.
 */
#include "bridge_status.h"

#include <unistd.h>

#include <cstdlib>

#include "wire/slot_format.h"

namespace bench {

namespace {

// The unsigned number after `key` in `line`, when there is one.
bool numberAfter(const std::string& line, const char* key, uint64_t* value) {
  const size_t at = line.find(key);
  if (at == std::string::npos) return false;
  *value = std::strtoull(line.c_str() + at + std::char_traits<char>::length(key), nullptr, 10);
  return true;
}

}  // namespace

// thread_ is declared last, so the mutex, the condition and the flags exist before readAll can
// touch them.
BridgeStatus::BridgeStatus(int fd) : fd_(fd), thread_([this] { readAll(); }) {}

BridgeStatus::~BridgeStatus() { finish(); }

void BridgeStatus::finish() {
  if (thread_.joinable()) thread_.join();
}

void BridgeStatus::readAll() {
  std::string pending;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    pending.append(buffer, static_cast<size_t>(n));
    size_t start = 0;
    // After "ab\ncd" lookAt gets "ab", start becomes 3, and "cd" stays in pending to be completed
    // by the next read.
    for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
      lookAt(pending.substr(start, end - start));
    }
    pending.erase(0, start);
  }
  ::close(fd_);
  std::lock_guard<std::mutex> lock(mu_);
  ended_ = true;
  changed_.notify_all();
}

void BridgeStatus::lookAt(const std::string& line) {
  if (const auto slot = wire::freeSlotOf(line)) {
    std::lock_guard<std::mutex> lock(mu_);
    freed_.push_back(*slot);
    changed_.notify_all();
    return;
  }
  uint64_t value = 0;
  if (numberAfter(line, "\"dropped\":", &value)) {
    if (value > dropped_) dropped_ = value;
  } else if (line.find("\"warning\"") != std::string::npos) {
    ++warnings_;
  }
  // Lines with a dropped count or a warning land here too; free lines have already returned.
  if (otherCount_++ < 40) other_ += line + "\n";
  const bool running = line.find("\"state\":\"running\"") != std::string::npos;
  const bool error = line.find("\"state\":\"error\"") != std::string::npos;
  if (running || error) {
    std::lock_guard<std::mutex> lock(mu_);
    running_ = running_ || running;
    ended_ = ended_ || error;
    changed_.notify_all();
  }
}

bool BridgeStatus::waitRunning(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mu_);
  changed_.wait_for(lock, timeout, [&] { return running_ || ended_; });
  return running_ && !ended_;
}

std::vector<uint32_t> BridgeStatus::takeFreed(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mu_);
  // Slots queued before the end are still handed out after it.
  changed_.wait_for(lock, timeout, [&] { return !freed_.empty() || ended_; });
  std::vector<uint32_t> out;
  out.swap(freed_);
  return out;
}

}  // namespace bench
