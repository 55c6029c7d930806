// Status lines: each status object becomes one compact JSON line on standard output.
//
// Promises: the whole line (text and newline) is written under the output's lock, straight
// to the descriptor with nothing buffered, so lines from different threads never
// interleave and none is left behind. A descriptor that would block (a host that handed
// over a non-blocking pipe and reads slowly) is waited on, never cut short. sayLast writes
// its line and ends the output under the same hold of the lock: after it, no line is
// written, whatever thread tries. An object the JSON writer refuses writes nothing.
// Callable from any thread.
#pragma once

#include "base/mutex.h"
#include "tvsender/platform/json_writer.h"

namespace tvsender {

using StatusObject = platform::JsonObject;

// One destination of status lines, with its lock and its end.
class StatusOut {
 public:
  explicit StatusOut(int fd) : fd_(fd) {}
  StatusOut(const StatusOut&) = delete;
  StatusOut& operator=(const StatusOut&) = delete;

  void say(const StatusObject& object) EXCLUDES(mu_);
  // The last line: written, then the output is ended for good.
  void sayLast(const StatusObject& object) EXCLUDES(mu_);

 private:
  void write(const StatusObject& object, bool last) EXCLUDES(mu_);

  const int fd_;
  base::Mutex mu_;
  bool ended_ GUARDED_BY(mu_) = false;
};

// Standard output's. Never destroyed: other threads may still try to write while the
// process exits.
StatusOut& standardStatus();

// standardStatus().say(object).
void say(const StatusObject& object);

}  // namespace tvsender
