// One report per change of a boolean property whose changes may be announced more than
// once, through more than one channel (a notification and a key-value observation, say),
// on any thread.
//
// Promises: initial() reports the current value whatever it is; changed() reports only a
// value that differs from the one last reported. Reports never overlap and never repeat a
// value twice in a row, whichever threads call. After stop() returns no report starts.
// `read` and `report` run under the filter's lock, so neither may call back into it.
#pragma once

#include <functional>
#include <mutex>
#include <optional>

namespace tvsender::platform {

class ChangeFilter {
 public:
  ChangeFilter(std::function<bool()> read, std::function<void()> report)
      : read_(std::move(read)), report_(std::move(report)) {}

  void initial() { check(true); }
  void changed() { check(false); }
  void stop();

 private:
  void check(bool force);

  const std::function<bool()> read_;
  const std::function<void()> report_;
  std::mutex mu_;
  bool stopped_ = false;               // guarded by mu_
  std::optional<bool> lastReported_;  // guarded by mu_
};

}  // namespace tvsender::platform
