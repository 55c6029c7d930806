#include "tvsender/say.h"

namespace tvsender {

void say(const StatusObject& object) { sayTo(stdout, object); }

void sayTo(FILE* stream, const StatusObject& object) {
  std::optional<std::string> text = platform::writeJson(object);
  if (!text) return;
  // The stream's lock, not one of ours: it also holds off anything else that writes to
  // the stream, including the flush at process exit.
  flockfile(stream);
  fwrite(text->data(), 1, text->size(), stream);
  putc_unlocked('\n', stream);
  fflush(stream);
  funlockfile(stream);
}

}  // namespace tvsender
