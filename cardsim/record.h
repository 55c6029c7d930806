// The record file: what the simulated cards were asked to do and what they did, one JSON
// object per line (format in cardsim/README.md).
//
// Promises: `write` may be called from any thread; each event becomes one whole line,
// written with a single write() on a descriptor opened with O_APPEND, so lines from
// several threads, and from several processes sharing one file, never interleave. Every
// line starts with "card" and "event", continues with the caller's fields in their order,
// and ends with "pid" and "ns" (monotonic nanoseconds). Text that is not valid UTF-8 is
// written with U+FFFD in its place. A record without a path writes nothing.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace cardsim {

// An event's own fields, in the order they appear on the line.
using RecordFields = nlohmann::ordered_json;

class Record {
 public:
  // Opens (creating when missing) the file at `path` for appending. An empty path gives a
  // record that writes nothing; a file that cannot be opened says so once on standard error
  // and gives the same.
  static std::shared_ptr<Record> open(const std::string& path);
  ~Record();
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;

  bool enabled() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

  // `fields` is a JSON object (or null for none).
  void write(int card, std::string_view event, const RecordFields& fields = nullptr);

 private:
  Record(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

  const std::string path_;
  const int fd_;
  std::mutex mu_;
};

}  // namespace cardsim
