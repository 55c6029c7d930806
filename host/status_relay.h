// The bridge's status lines on their way to framepipe's standard output, read by a thread
// of their own so that the bridge never waits on them while framepipe waits on the bridge.
//
// Promises: every line that is not a free line goes to `out` whole and in order (a line
// longer than kLongLine goes out in pieces as it arrives, still in order and never taken
// for a free line; a last line without a line break goes out as it is). A free line
// (wire::freeSlotOf takes it) is not copied: its slot is handed to take(). wakeFd() turns
// readable when slots were freed and when the bridge's output has ended. When `out`
// fails, reading goes on (the bridge must not be left blocked) and the failure is kept
// for copyError(). The relay owns `in` and closes it at the end. Given a mailbox, it also
// offers it each clock line (clock_line.h) as the line passes, copied on as any other.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "host/clock_source.h"
#include "host/shared_pictures.h"
#include "host/wake_signal.h"

namespace host {

inline constexpr size_t kLongLine = size_t{64} << 10;

class StatusRelay : public FreedSlots {
 public:
  // Starts reading `in`. Throws std::system_error when the system gives no thread.
  // `clock`, when given, must outlive the relay.
  StatusRelay(int in, int out, ClockMailbox* clock = nullptr);
  ~StatusRelay() override;  // waits for the end, like finish()
  StatusRelay(const StatusRelay&) = delete;
  StatusRelay& operator=(const StatusRelay&) = delete;

  // Waits until the bridge's output has ended and every line has been passed on.
  void finish();

  std::vector<uint32_t> take() override EXCLUDES(mutex_);
  bool ended() const override EXCLUDES(mutex_);
  int wakeFd() const override { return wake_.fd(); }
  void woken() override;

  // Why copying to `out` failed, or empty.
  std::string copyError() const EXCLUDES(mutex_);

 private:
  void run() EXCLUDES(mutex_);
  void copy(std::string_view bytes) EXCLUDES(mutex_);

  const int in_;
  const int out_;
  ClockMailbox* const clock_;
  WakeSignal wake_;
  mutable base::Mutex mutex_;
  std::vector<uint32_t> freed_ GUARDED_BY(mutex_);
  bool ended_ GUARDED_BY(mutex_) = false;
  std::string copyError_ GUARDED_BY(mutex_);
  std::thread thread_;
};

}  // namespace host
