// A pipe whose writer has already sent its bytes and closed: a reader of `fd()` gets those
// bytes and then the end of the stream, without a thread or a wait.
//
// Promises: the bytes must fit in the pipe's buffer (64 KiB on Linux). The read end closes
// with the object.
#pragma once

#include <unistd.h>

#include <stdexcept>
#include <string>

namespace testsupport {

class FilledPipe {
 public:
  explicit FilledPipe(const std::string& bytes = "") {
    if (::pipe(fds_) != 0) throw std::runtime_error("pipe failed");
    if (!bytes.empty() &&
        ::write(fds_[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("the bytes do not fit in the pipe");
    }
    ::close(fds_[1]);
  }
  ~FilledPipe() { ::close(fds_[0]); }
  FilledPipe(const FilledPipe&) = delete;
  FilledPipe& operator=(const FilledPipe&) = delete;

  int fd() const { return fds_[0]; }

 private:
  int fds_[2];
};

}  // namespace testsupport
