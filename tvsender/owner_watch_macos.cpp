// The macOS side: a kqueue with a process event (EVFILT_PROC, NOTE_EXIT) registered for
// the host. The kernel refuses to register one for a process that has already ended, a
// zombie included, and then the host is gone.
#include <sys/event.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include "tvsender/owner_watch.h"

namespace tvsender {
namespace {

class QueueWatch : public OwnerWatch {
 public:
  explicit QueueWatch(int queue) : queue_(queue) {}
  ~QueueWatch() override { close(queue_); }
  bool gone() override {
    if (ended_) return true;
    struct kevent event;
    const struct timespec now = {0, 0};
    int n;
    do n = kevent(queue_, nullptr, 0, &event, 1, &now);
    while (n < 0 && errno == EINTR);
    // The event is taken off the queue when read; remember it.
    if (n > 0 && (event.fflags & NOTE_EXIT)) ended_ = true;
    return ended_;
  }

 private:
  const int queue_;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<OwnerWatch> watchOwner(pid_t pid) {
  if (pid > 0) {
    int queue = kqueue();
    if (queue >= 0) {
      struct kevent change;
      EV_SET(&change, static_cast<uintptr_t>(pid), EVFILT_PROC, EV_ADD | EV_ENABLE, NOTE_EXIT, 0, nullptr);
      if (kevent(queue, &change, 1, nullptr, 0, nullptr) == 0) return std::make_unique<QueueWatch>(queue);
      int why = errno;
      close(queue);
      if (why == ESRCH) return endedOwner();
    }
  }
  return probedOwner(pid);
}

}  // namespace tvsender
