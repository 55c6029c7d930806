// Waits for a file that another process writes (a simulated card's record) to say what a
// test waits for, asking again each time the file changes rather than at fixed times.
//
// Promises: the watch starts when the object is made, so no change after that is missed;
// the file need not exist yet. `waitUntil` asks `done` at once, then after every change to
// the file, and once more at the deadline. Two sides: file_watch_linux.cpp (inotify on the
// file's folder) and file_watch_macos.cpp (the file's size and time looked at every 10 ms,
// for want of a watch on a file that may not exist yet); the tests are built on Linux only.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace testsupport {

class FileWatch {
 public:
  explicit FileWatch(const std::string& path);
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // True as soon as `done` holds; false when the deadline passed first.
  bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

 private:
  std::string path_;
  [[maybe_unused]] int fd_ = -1;  // the inotify descriptor (Linux side)
};

}  // namespace testsupport
