// Signal sources on dispatch: a DISPATCH_SOURCE_TYPE_SIGNAL source targeting the main
// queue. A dispatch source leaves the signal's disposition alone; the caster sets it to
// ignored before resuming, so the default action never runs. Signals that arrive before
// the handler's pending run has started are merged into it.
#include <dispatch/dispatch.h>

#include "tvsender/platform/macos/objects_macos.h"

namespace tvsender::macos {
namespace {

class MacSignalSource : public platform::SignalSource {
 public:
  explicit MacSignalSource(int signal)
      : source_(dispatch_source_create(DISPATCH_SOURCE_TYPE_SIGNAL, static_cast<uintptr_t>(signal), 0,
                                       dispatch_get_main_queue())) {}

  ~MacSignalSource() override {
    // A resumed source goes on serving its signal for the rest of the process, as the
    // interface promises; only one never resumed is let go. Releasing a source that was
    // never activated traps, so it is cancelled (it never serves the signal) and then
    // activated, and may go.
    if (resumed_) {
      leaked().push_back(source_);
      return;
    }
    dispatch_source_cancel(source_);
    dispatch_activate(source_);
  }

  void setEventHandler(std::function<void()> handler) override {
    dispatch_source_set_event_handler(source_, ^{
      handler();
    });
  }

  void resume() override {
    if (resumed_) return;
    resumed_ = true;
    dispatch_resume(source_);
  }

 private:
  static std::vector<dispatch_source_t>& leaked() {
    static auto* sources = new std::vector<dispatch_source_t>;
    return *sources;
  }

  dispatch_source_t source_;
  bool resumed_ = false;
};

}  // namespace

std::unique_ptr<platform::SignalSource> makeSignalSource(int signal) {
  return std::make_unique<MacSignalSource>(signal);
}

}  // namespace tvsender::macos
