/*
 * One thread cuts the input into lines, collecting freed slots and copying the rest to the output.
 * The owner's thread picks up slots and the end through take() and ended(), under mutex_. State is
 * changed first and the wake sent afterwards, so a woken reader finds it.
 */
#include "host/status_relay.h"

#include <unistd.h>

#include <cerrno>

#include "host/fd_io.h"
#include "wire/slot_format.h"
#include "base/std_streams.h"

namespace host {

// A relay that cannot start closes `in`, as the owner of it, whatever failed.
StatusRelay::StatusRelay(int in, int out, ClockMailbox* clock) try
    : in_(in), out_(out), clock_(clock) {
  // Started once the members run() uses are built. A constructor's handler rethrows by itself, so
  // the caller still sees the exception.
  thread_ = std::thread([this] { run(); });
} catch (...) {
  ::close(in);
}

StatusRelay::~StatusRelay() { finish(); }

void StatusRelay::finish() {
  // After a first join the thread is no longer joinable, so the destructor may follow an explicit
  // finish().
  if (thread_.joinable()) thread_.join();
}

std::vector<uint32_t> StatusRelay::take() {
  base::MutexLock lock(mutex_);
  std::vector<uint32_t> freed;
  freed.swap(freed_);
  return freed;
}

bool StatusRelay::ended() const {
  base::MutexLock lock(mutex_);
  return ended_;
}

void StatusRelay::woken() { wake_.drain(); }

std::string StatusRelay::copyError() const {
  base::MutexLock lock(mutex_);
  return copyError_;
}

void StatusRelay::copy(std::string_view bytes) {
  if (bytes.empty()) return;
  {
    base::MutexLock lock(mutex_);
    if (!copyError_.empty()) return;
  }
  // Written without the lock, so a slow output does not hold up take() or ended().
  if (!base::writeWhole(out_, bytes.data(), bytes.size())) {
    base::MutexLock lock(mutex_);
    copyError_ = errnoText(errno);
  }
}

void StatusRelay::run() {
  std::string line;        // the start of a line whose end has not arrived
  bool inLongLine = false;  // the rest of a line already passed on in pieces
  char buffer[16384];
  for (;;) {
    const ssize_t got = base::readSome(in_, buffer, sizeof buffer);
    if (got <= 0) break;
    std::string_view bytes(buffer, static_cast<size_t>(got));
    std::vector<uint32_t> freed;
    while (!bytes.empty()) {
      const size_t end = bytes.find('\n');
      if (end == std::string_view::npos) {
        // With "ab\ncd" read, "ab" is handled at once and "cd" waits here for its line break.
        line.append(bytes);
        if (line.size() > kLongLine) {
          copy(line);
          line.clear();
          inLongLine = true;
        }
        break;
      }
      line.append(bytes.substr(0, end));
      bytes.remove_prefix(end + 1);
      // The tail of a long line could look like a free line by itself, so it is not parsed.
      const auto slot = inLongLine ? std::nullopt : wire::freeSlotOf(line);
      if (slot) {
        freed.push_back(*slot);
      } else {
        if (clock_ && !inLongLine) {
          if (const auto reading = parseClockLine(line)) clock_->offer(*reading);
        }
        line += '\n';
        copy(line);
      }
      line.clear();
      inLongLine = false;
    }
    if (!freed.empty()) {
      {
        base::MutexLock lock(mutex_);
        freed_.insert(freed_.end(), freed.begin(), freed.end());
      }
      // One wake covers all the slots of a read.
      wake_.notify();
    }
  }
  copy(line);
  ::close(in_);
  {
    base::MutexLock lock(mutex_);
    ended_ = true;
  }
  wake_.notify();
}

}  // namespace host
