// Test helpers for byte streams: a temporary file to read from or write to by descriptor
// or stdio stream. Input packets come from tests/support/in_packet.h.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

namespace cardbridge {

namespace streams {

// A temporary file, deleted when closed.
class TempFile {
 public:
  TempFile() : file_(std::tmpfile()) {}
  explicit TempFile(const std::string& content) : TempFile() {
    std::fwrite(content.data(), 1, content.size(), file_);
    std::fflush(file_);
    rewindBoth();
  }
  ~TempFile() { std::fclose(file_); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  std::FILE* file() const { return file_; }
  int fd() const { return fileno(file_); }

  std::string contents() {
    std::fflush(file_);
    std::string all;
    char buffer[65536];
    off_t at = 0;
    for (;;) {
      ssize_t got = ::pread(fd(), buffer, sizeof buffer, at);
      if (got <= 0) break;
      all.append(buffer, static_cast<size_t>(got));
      at += got;
    }
    return all;
  }

 private:
  void rewindBoth() {
    std::rewind(file_);
    ::lseek(fd(), 0, SEEK_SET);
  }
  std::FILE* file_;
};

}  // namespace streams

}  // namespace cardbridge
