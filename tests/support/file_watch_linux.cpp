// The Linux side of file_watch.h: inotify on the file's folder, which sees the file made
// and every write to it.
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "tests/support/file_watch.h"

namespace testsupport {

FileWatch::FileWatch(const std::string& path) : path_(path) {
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  const std::string folder = path.substr(0, path.rfind('/') + 1);
  if (fd_ < 0 || ::inotify_add_watch(fd_, folder.empty() ? "." : folder.c_str(),
                                     IN_CREATE | IN_MODIFY | IN_MOVED_TO) < 0) {
    throw std::runtime_error("cannot watch " + path);
  }
}

FileWatch::~FileWatch() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileWatch::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd watch{fd_, POLLIN, 0};
    if (::poll(&watch, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return done();
    // Any change in the folder is worth a look; the events themselves say nothing more.
    alignas(inotify_event) char events[4096];
    while (::read(fd_, events, sizeof events) > 0) {
    }
  }
}

}  // namespace testsupport
