// When packing, what decides that a picture may go out: at once, or when it is due.
//
// Promises: `waitUntil(dueNs)` returns no earlier than `dueNs` nanoseconds after the
// first call (which is due at 0) for the real-time pacer, and at once for the other. The
// schedule is absolute, so small delays in sleeping or writing never add up to drift; a
// reader that has fallen behind gets the late pictures at once until it catches up.
#pragma once

#include <cstdint>

namespace host {

class Pacer {
 public:
  virtual ~Pacer() = default;
  virtual void waitUntil(uint64_t dueNs) = 0;
};

// As fast as the reader takes them.
class NoPacer : public Pacer {
 public:
  void waitUntil(uint64_t) override {}
};

// On the monotonic clock, counted from the first call.
class RealtimePacer : public Pacer {
 public:
  void waitUntil(uint64_t dueNs) override;

 private:
  bool started_ = false;
  uint64_t startNs_ = 0;
};

}  // namespace host
