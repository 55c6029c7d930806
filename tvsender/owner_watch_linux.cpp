// The Linux side: a process descriptor (pidfd_open), which becomes readable when the
// process ends, before anyone reaps it.
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "tvsender/owner_watch.h"

namespace tvsender {
namespace {

class DescriptorWatch : public OwnerWatch {
 public:
  explicit DescriptorWatch(int fd) : fd_(fd) {}
  ~DescriptorWatch() override { close(fd_); }
  bool gone() override {
    struct pollfd p = {fd_, POLLIN, 0};
    int n;
    do n = poll(&p, 1, 0);
    while (n < 0 && errno == EINTR);
    return n > 0;
  }

 private:
  const int fd_;
};

}  // namespace

std::unique_ptr<OwnerWatch> watchOwner(pid_t pid) {
#ifdef SYS_pidfd_open
  if (pid > 0) {
    long fd = syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
      // The descriptor is close-on-exec from the start.
      return std::make_unique<DescriptorWatch>(static_cast<int>(fd));
    }
    if (errno == ESRCH) return endedOwner();
  }
#endif
  return probedOwner(pid);
}

}  // namespace tvsender
