// The stand-in's signal sources, on the libuv main loop: created suspended, touching no
// signal disposition until resumed; from then on libuv catches the signal on whatever
// thread the kernel picks and the event handler runs on the main thread. Deliveries that
// arrive before the handler's pending run has started are merged into that run, as a
// dispatch source merges them. A source dropped after it was resumed keeps its handle, so
// the signal never takes its default action again. Journals what the caster asks of it,
// and each delivery.
#pragma once

#include <signal.h>
#include <uv.h>

#include <functional>
#include <memory>

#include "tvsender/platform/dispatch.h"

namespace tvsender::standin {

class SignalSource : public platform::SignalSource {
 public:
  explicit SignalSource(int signal);
  ~SignalSource() override;
  void setEventHandler(std::function<void()> handler) override;
  void resume() override;

 private:
  static void onSignal(uv_signal_t* handle, int signal);
  // The main thread's alone; shared with a pending run, which may outlive the source.
  struct Handler {
    std::function<void()> run;
    bool pending = false;
  };
  const int signal_;
  uv_signal_t* handle_;
  std::shared_ptr<Handler> handler_ = std::make_shared<Handler>();
  bool resumed_ = false;
  struct sigaction before_ {};
};

}  // namespace tvsender::standin
