// The macOS side of file_watch.h: no watch there sees a file that does not exist yet, so
// the file's size and modification time are looked at every 10 ms.
#include <sys/stat.h>

#include <thread>

#include "tests/support/file_watch.h"

namespace testsupport {

FileWatch::FileWatch(const std::string& path) : path_(path) {}

FileWatch::~FileWatch() = default;

bool FileWatch::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  struct stat seen {};
  for (bool changed = true;; changed = false) {
    if (changed && done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    struct stat now {};
    if (::stat(path_.c_str(), &now) == 0 &&
        (now.st_size != seen.st_size || now.st_mtimespec.tv_nsec != seen.st_mtimespec.tv_nsec ||
         now.st_mtimespec.tv_sec != seen.st_mtimespec.tv_sec)) {
      seen = now;
      changed = true;
    }
  }
}

}  // namespace testsupport
