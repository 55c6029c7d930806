// The main queue, signal sources and repeating timers.
//
// Promises: work posted to the main queue runs on the main thread, in posting order for
// async; posting is allowed from any thread. A signal source is created suspended and
// touches nothing until resumed: until then its signal keeps whatever disposition the
// process gave it. Once resumed, deliveries of the signal run the event handler on the
// main thread, whichever thread the kernel picked, and the signal never takes its default
// action again. Deliveries are not counted one for one: those that arrive before the
// handler's pending run has started are merged into it (the kernel merges pending
// signals, and dispatch merges what it has not yet handed over), so a burst may give one
// run; a delivery after a run has begun gives another. Sources and timers are created and
// resumed on the main thread.
#pragma once

#include <functional>

namespace tvsender::platform {

class SignalSource {
 public:
  virtual ~SignalSource() = default;
  virtual void setEventHandler(std::function<void()> handler) = 0;
  virtual void resume() = 0;
};

}  // namespace tvsender::platform
