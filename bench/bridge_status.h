// The bridge's status lines (its standard output in --run), read on a thread of their own
// while a run goes on, so that free lines reach the writer as they come and the pipe never
// fills.
//
// Promises: every line is looked at once, in order. "running" and "error" lines wake
// waitRunning; free lines (wire::freeSlotOf) queue their slot for takeFreed; the largest
// {"dropped":N} count and the number of warning lines are kept; other lines are kept as
// text (the first few dozen) for messages. The thread ends at end of file (the bridge has
// gone); the destructor waits for that, so the child must be ended first.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bench {

class BridgeStatus {
 public:
  explicit BridgeStatus(int fd);  // takes the descriptor and closes it at the end
  ~BridgeStatus();
  BridgeStatus(const BridgeStatus&) = delete;
  BridgeStatus& operator=(const BridgeStatus&) = delete;

  // True once the running line came; false on an error line, end of file or timeout.
  bool waitRunning(std::chrono::milliseconds timeout);

  // The slots reported free since the last call, waiting up to `timeout` for at least
  // one; empty on timeout or once the bridge has gone.
  std::vector<uint32_t> takeFreed(std::chrono::milliseconds timeout);

  // Waits for end of file (the bridge has ended), then gives the figures.
  void finish();
  uint64_t dropped() const { return dropped_; }
  uint64_t warnings() const { return warnings_; }
  const std::string& otherLines() const { return other_; }

 private:
  void readAll();
  void lookAt(const std::string& line);

  const int fd_;
  std::mutex mu_;
  std::condition_variable changed_;
  bool running_ = false;  // guarded by mu_
  bool ended_ = false;    // guarded by mu_: an error line or end of file
  std::vector<uint32_t> freed_;  // guarded by mu_
  uint64_t dropped_ = 0;         // written by the thread, read after finish()
  uint64_t warnings_ = 0;        // likewise
  std::string other_;            // likewise
  size_t otherCount_ = 0;
  std::thread thread_;
};

}  // namespace bench
