#include "tvsender/standin/journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "base/mutex.h"

namespace tvsender::standin {
namespace {

struct Journal {
  base::Mutex mu;  // whole lines: one writer at a time on `fd`
  int fd = -1;     // set once, when the journal is made
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

// Never destroyed: threads may still write while the process exits.
Journal& theJournal() {
  static Journal* journal = [] {
    auto* j = new Journal;
    if (const char* path = std::getenv("TVSENDER_JOURNAL"); path && *path)
      j->fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    return j;
  }();
  return *journal;
}

// Writes `text` whole, unless the file refuses it; under the lock, so lines never mix.
void writeLine(Journal& j, const std::string& text) REQUIRES(j.mu) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(j.fd, p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace

void journal(Json entry) {
  Journal& j = theJournal();
  if (j.fd < 0) return;
  base::MutexLock lock(j.mu);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - j.start);
  Json line = Json::object();
  line["t"] = ms.count();
  for (auto& [key, value] : entry.items()) line[key] = value;
  writeLine(j, line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n");
}

Json toJson(const platform::Rect& rect) {
  return Json{{"x", rect.x}, {"y", rect.y}, {"width", rect.width}, {"height", rect.height}};
}

Json toJson(const platform::MediaTime& time) {
  Json out{{"value", time.value}, {"timescale", time.timescale}};
  double secs = platform::seconds(time);
  // An infinite or NaN time has no JSON number, so the key is left out.
  if (std::isfinite(secs)) out["seconds"] = secs;
  return out;
}

const char* colorName(platform::Color) { return "clear"; }

}  // namespace tvsender::standin
