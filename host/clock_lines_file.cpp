#include "host/clock_lines_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

namespace host {

ClockLinesFile::ClockLinesFile(std::string path) : path_(std::move(path)) {}

ClockLinesFile::~ClockLinesFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<ClockLine> ClockLinesFile::newLine() {
  if (fd_ < 0) {
    // Non-blocking: opening a named pipe for reading would otherwise wait for its writer.
    fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return std::nullopt;
  }
  struct stat info {};
  if (::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<uint64_t>(info.st_size) < readBytes_ && ::lseek(fd_, 0, SEEK_SET) == 0) {
    readBytes_ = 0;
    partial_.clear();
    skipping_ = false;
  }
  std::optional<ClockLine> latest;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // all there is for now, or a failure: read on next time
    readBytes_ += static_cast<uint64_t>(got);
    std::string_view bytes(buffer, static_cast<size_t>(got));
    while (!bytes.empty()) {
      const size_t end = bytes.find('\n');
      const std::string_view piece = bytes.substr(0, end);
      if (!skipping_) partial_.append(piece);
      if (partial_.size() > kMaxClockFileLine) {
        partial_.clear();
        skipping_ = true;
      }
      if (end == std::string_view::npos) break;
      bytes.remove_prefix(end + 1);
      if (!skipping_) {
        if (auto line = parseClockLine(partial_)) latest = line;
      }
      partial_.clear();
      skipping_ = false;
    }
  }
  return latest;
}

}  // namespace host
