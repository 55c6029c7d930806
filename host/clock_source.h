// Where a pacer that follows the card's clock gets the bridge's clock lines from: an
// interface, and the mailbox that a thread reading the bridge's lines fills.
//
// Promises: newLine() hands out the latest clock line that arrived since the last call,
// or nothing; a line overtaken by a later one before anyone asked is not handed out. The
// mailbox may be offered lines by one thread while another asks.
#pragma once

#include <optional>

#include "base/mutex.h"
#include "host/clock_line.h"

namespace host {

class ClockSource {
 public:
  virtual ~ClockSource() = default;
  virtual std::optional<ClockLine> newLine() = 0;
};

class ClockMailbox : public ClockSource {
 public:
  void offer(const ClockLine& line) EXCLUDES(mutex_);
  std::optional<ClockLine> newLine() override EXCLUDES(mutex_);

 private:
  base::Mutex mutex_;
  std::optional<ClockLine> latest_ GUARDED_BY(mutex_);
};

}  // namespace host
