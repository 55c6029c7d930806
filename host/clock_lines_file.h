// The bridge's status lines as a file that grows (a script copies the bridge's standard
// output into it), followed for their clock lines by a host that writes to the bridge's
// standard input and so never sees its output.
//
// Promises: newLine() reads what the file has gained since the last call and never waits:
// a file that does not exist yet is looked for again at the next call, a named pipe is
// read without blocking, and a last line without its line break waits for the rest. Of
// the whole lines read, the last clock line is handed out (clock_line.h says which are);
// other lines, and lines longer than kMaxClockFileLine, are passed over. A file that has
// become shorter than what was read of it was started again (a `tee` that reuses the
// file truncates it) and is read again from its start. A read that fails counts as
// nothing new; the file is read on at the next call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/clock_source.h"

namespace host {

// No clock line comes near this long; a longer line is some other line and is skipped.
inline constexpr size_t kMaxClockFileLine = 4096;

class ClockLinesFile : public ClockSource {
 public:
  explicit ClockLinesFile(std::string path);
  ~ClockLinesFile() override;
  ClockLinesFile(const ClockLinesFile&) = delete;
  ClockLinesFile& operator=(const ClockLinesFile&) = delete;

  std::optional<ClockLine> newLine() override;

 private:
  const std::string path_;
  int fd_ = -1;            // -1 until the file exists
  uint64_t readBytes_ = 0;  // of the file as it is now
  std::string partial_;    // the start of a line whose end has not been read yet
  bool skipping_ = false;  // inside a line too long to be a clock line
};

}  // namespace host
