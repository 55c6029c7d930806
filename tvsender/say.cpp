/*
 * Both public calls end in one private write, which turns the object into text first and then
 * checks the end flag and writes under the lock.
 */
#include "tvsender/say.h"

#include <unistd.h>

#include <string>

#include "base/std_streams.h"

namespace tvsender {

void StatusOut::say(const StatusObject& object) { write(object, false); }

void StatusOut::sayLast(const StatusObject& object) { write(object, true); }

void StatusOut::write(const StatusObject& object, bool last) {
  std::optional<std::string> text = platform::writeJson(object);
  if (text) text->push_back('\n');
  base::MutexLock lock(mu_);
  if (ended_) return;
  if (text) base::writeWhole(fd_, text->data(), text->size());
  // Set even when the object gave no text, so a refused last object still ends the output.
  if (last) ended_ = true;
}

StatusOut& standardStatus() {
  static StatusOut* const out = new StatusOut(STDOUT_FILENO);
  return *out;
}

void say(const StatusObject& object) { standardStatus().say(object); }

}  // namespace tvsender
