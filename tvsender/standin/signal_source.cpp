#include "tvsender/standin/signal_source.h"

#include <vector>

#include "tvsender/platform/event_loop_uv.h"
#include "tvsender/standin/journal.h"

namespace tvsender::standin {
namespace {
// Sources dropped after they were resumed: their handles keep the signal from ever taking
// its default action again (libuv would put the default back on close).
std::vector<uv_signal_t*>* gRetiredSignals = new std::vector<uv_signal_t*>;
}  // namespace

SignalSource::SignalSource(int signal) : signal_(signal), handle_(new uv_signal_t) {
  // Initialising the handle installs nothing; the disposition changes only in resume().
  uv_signal_init(platform::EventLoop::instance().loop(), handle_);
  handle_->data = this;
  journal({{"call", "signal.new"}, {"signal", signal}});
}

SignalSource::~SignalSource() {
  handle_->data = nullptr;
  handler_->run = nullptr;
  if (resumed_) {
    gRetiredSignals->push_back(handle_);
  } else {
    uv_close(reinterpret_cast<uv_handle_t*>(handle_),
             [](uv_handle_t* h) { delete reinterpret_cast<uv_signal_t*>(h); });
  }
}

void SignalSource::setEventHandler(std::function<void()> handler) {
  handler_->run = std::move(handler);
  journal({{"call", "signal.setEventHandler"}, {"signal", signal_}});
}

void SignalSource::resume() {
  if (resumed_) return;
  resumed_ = true;
  // From here on libuv's own handler catches the signal on whatever thread the kernel
  // picks and hands it to the loop, whatever disposition (default or ignored) was set.
  uv_signal_start(handle_, &SignalSource::onSignal, signal_);
  journal({{"call", "signal.resume"}, {"signal", signal_}});
}

void SignalSource::onSignal(uv_signal_t* handle, int signal) {
  auto* self = static_cast<SignalSource*>(handle->data);
  journal({{"event", "signal"}, {"signal", signal}});
  if (!self || self->handler_->pending) return;
  // The run follows in a later turn of the loop: deliveries read before it merge into it.
  self->handler_->pending = true;
  platform::EventLoop::instance().post([handler = self->handler_] {
    handler->pending = false;
    if (handler->run) handler->run();
  });
}

}  // namespace tvsender::standin
