/*
 * Settles one time zero per name through the file system. referenceEpoch reads the shared file
 * first and, only if it does not exist, writes its own time to a private file and hard-links that
 * to the shared name. Linking fails when the name is taken, so one caller wins and the others loop
 * back to read its time.
 */
#include "cardsim/clock_reference.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace cardsim {
namespace {

// What the file holds, when it can be read: false with `errno` set when it cannot be
// opened, true with `epoch` empty when it holds something else.
bool readEpoch(const std::string& path, std::optional<int64_t>* epoch) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[64];
  const ssize_t n = ::read(fd, text, sizeof text);
  ::close(fd);
  epoch->reset();
  // The last byte read must be a newline, so an empty or cut-off file holds no time; a failed
  // read, with n at -1, ends here too.
  if (n <= 1 || text[n - 1] != '\n') return true;
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text, text + n - 1, value);
  // The number must fill the line up to the newline: "123\n" gives 123, while "12x\n" or a value
  // too large for 64 bits leaves the epoch empty.
  if (ec == std::errc() && end == text + n - 1) *epoch = value;
  return true;
}

std::string reason(const std::string& name, const std::string& what) {
  return "reference " + name + ": " + what;
}

}  // namespace

std::string referencePath(const std::string& name) { return "/dev/shm/cardsim-reference-" + name; }

std::optional<int64_t> referenceEpoch(const std::string& name, int64_t nowNs, std::string* error) {
  static std::atomic<unsigned> serial{0};
  const std::string path = referencePath(name);
  // The file can vanish between a lost link and the next read, so the tries are bounded.
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::optional<int64_t> epoch;
    if (readEpoch(path, &epoch)) {
      if (epoch) return epoch;
      *error = reason(name, path + " holds no time; remove it");
      return std::nullopt;
    }
    if (errno != ENOENT) {
      *error = reason(name, std::strerror(errno));
      return std::nullopt;
    }
    // Written aside and linked into place: whoever links first sets the reference.
    const std::string aside = path + "." + std::to_string(::getpid()) + "." +
                              std::to_string(serial.fetch_add(1));
    const int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      *error = reason(name, std::strerror(errno));
      return std::nullopt;
    }
    const std::string text = std::to_string(nowNs) + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const int writeErrno = errno;
    ::close(fd);
    const int linked = written ? ::link(aside.c_str(), path.c_str()) : -1;
    // Saved before unlink, which may overwrite errno.
    const int linkErrno = errno;
    ::unlink(aside.c_str());
    if (!written) {
      *error = reason(name, std::strerror(writeErrno));
      return std::nullopt;
    }
    if (linked == 0) return nowNs;
    if (linkErrno != EEXIST) {
      *error = reason(name, std::strerror(linkErrno));
      return std::nullopt;
    }
    // Another card made it meanwhile: read theirs.
  }
  *error = reason(name, path + " keeps changing");
  return std::nullopt;
}

}  // namespace cardsim
