// A pipe that a writer finds full again and again: its write end is non-blocking and one
// page small, and a thread of its own reads it in small pieces with pauses, as a host that
// hands over a non-blocking pipe and reads slowly would.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace testsupport {

// `finish` closes the write end and returns everything that was read.
class SlowPipe {
 public:
  explicit SlowPipe(size_t piece = 1000,
                    std::chrono::microseconds pause = std::chrono::microseconds(200)) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    readFd_ = ends[0];
    writeFd_ = ends[1];
    ::fcntl(writeFd_, F_SETPIPE_SZ, 4096);
    ::fcntl(writeFd_, F_SETFL, ::fcntl(writeFd_, F_GETFL) | O_NONBLOCK);
    reader_ = std::thread([this, piece, pause] {
      std::string buffer(piece, '\0');
      for (;;) {
        const ssize_t got = ::read(readFd_, buffer.data(), piece);
        if (got <= 0) break;
        read_.append(buffer.data(), static_cast<size_t>(got));
        std::this_thread::sleep_for(pause);
      }
    });
  }
  ~SlowPipe() {
    if (writeFd_ >= 0) finish();
  }
  SlowPipe(const SlowPipe&) = delete;
  SlowPipe& operator=(const SlowPipe&) = delete;

  int fd() const { return writeFd_; }
  std::string finish() {
    ::close(writeFd_);
    writeFd_ = -1;
    reader_.join();
    ::close(readFd_);
    return read_;
  }

 private:
  int readFd_ = -1;
  int writeFd_ = -1;
  std::thread reader_;
  std::string read_;
};

}  // namespace testsupport
