// Key-value observation: a handler that runs when an observed property changes.
//
// Promises: with the "initial" option the handler runs once, on the registering thread,
// before observe returns; with "new" (or no option) it runs after each change, on the
// thread that made the change, which may be any thread. Dropping the token ends the
// observation: no call starts after the token is gone (one already running may finish).
#pragma once

#include <memory>

namespace tvsender::platform {

enum ObservationOption : unsigned {
  kObserveNew = 1,
  kObserveInitial = 4,
};

class ObservationToken {
 public:
  virtual ~ObservationToken() = default;
};

using Observation = std::unique_ptr<ObservationToken>;

}  // namespace tvsender::platform
