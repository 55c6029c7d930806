// One report per change of a boolean property whose changes may be announced more than
// once, through more than one channel (a notification and a key-value observation, say),
// on any thread.
//
// Promises: changed() and initial() report only a value that differs from the one last
// reported; before the first report every value differs. So a change that arrives between
// registering for notices and the initial report is reported once, not twice. Reports never overlap and never repeat a
// value twice in a row, whichever threads call. After stop() returns no report starts.
// `read` and `report` run under the filter's lock, so neither may call back into it.
#pragma once

#include <functional>
#include <optional>

#include "base/mutex.h"

namespace tvsender::platform {

class ChangeFilter {
 public:
  ChangeFilter(std::function<bool()> read, std::function<void()> report)
      : read_(std::move(read)), report_(std::move(report)) {}

  void initial() EXCLUDES(mu_) { check(); }
  void changed() EXCLUDES(mu_) { check(); }
  void stop() EXCLUDES(mu_);

 private:
  void check() EXCLUDES(mu_);

  const std::function<bool()> read_;
  const std::function<void()> report_;
  base::Mutex mu_;
  bool stopped_ GUARDED_BY(mu_) = false;
  std::optional<bool> lastReported_ GUARDED_BY(mu_);
};

}  // namespace tvsender::platform
