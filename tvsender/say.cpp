#include "tvsender/say.h"

#include <mutex>

namespace tvsender {
namespace {

// Held for each whole line. The stream's own lock is taken inside it as well, so that
// anything else writing to the stream (including the flush at process exit) waits for
// the line; this mutex is the part every thread checker understands.
std::mutex gOutMu;

}  // namespace

void say(const StatusObject& object) { sayTo(stdout, object); }

void sayTo(FILE* stream, const StatusObject& object) {
  std::optional<std::string> text = platform::writeJson(object);
  if (!text) return;
  std::lock_guard<std::mutex> lock(gOutMu);
  flockfile(stream);
  fwrite(text->data(), 1, text->size(), stream);
  putc_unlocked('\n', stream);
  fflush(stream);
  funlockfile(stream);
}

}  // namespace tvsender
