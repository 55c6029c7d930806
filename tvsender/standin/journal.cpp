/*
 * Appends journal entries as single JSON lines to a file opened on first use, with one mutex
 * keeping lines from different threads apart.
 */
#include "tvsender/standin/journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>

namespace tvsender::standin {
namespace {

struct Journal {
  std::mutex mu;
  int fd = -1;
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

}  // namespace

void journal(Json entry) {
  Journal& j = theJournal();
  if (j.fd < 0) return;
  std::lock_guard<std::mutex> lock(j.mu);
  // Read under the lock, so times never run backwards from one line of this process to the next.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - j.start);
  Json line = Json::object();
  line["t"] = ms.count();
  for (auto& [key, value] : entry.items()) line[key] = value;
  // Invalid UTF-8 is replaced, because the default handler would throw out of the calling method.
  std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(j.fd, p, left);
    // Short writes continue from where they stopped; an error abandons the rest of the line
    // without telling the caller.
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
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
