// Test helpers for byte streams: packets as strings, a temporary file to read from or
// write to by descriptor or stdio stream, and a non-blocking pipe that is read slowly.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

#include "cardbridge/packet_format.h"

namespace streams {

inline std::string inHeader(uint32_t type, uint32_t length, uint32_t reserved = 0,
                            uint32_t magic = kPacketMagic) {
  InHeader h{magic, type, length, reserved};
  const auto bytes = encodeInHeader(h);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

inline std::string inPacket(uint32_t type, const std::string& payload, uint32_t reserved = 0) {
  return inHeader(type, static_cast<uint32_t>(payload.size()), reserved) + payload;
}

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

// A pipe whose write end is non-blocking and small (one page), read by a thread of its own
// in small pieces with pauses: a writer finds it full again and again, as with a host that
// hands over a non-blocking pipe and reads slowly. `finish` closes the write end and
// returns everything that was read.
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

}  // namespace streams
