#include "cardsim/record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace cardsim {

std::shared_ptr<Record> Record::open(const std::string& path) {
  int fd = -1;
  if (!path.empty()) {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) std::fprintf(stderr, "cardsim: record %s: %s\n", path.c_str(), std::strerror(errno));
  }
  return std::shared_ptr<Record>(new Record(path, fd));
}

Record::~Record() {
  if (fd_ >= 0) ::close(fd_);
}

void Record::write(int card, std::string_view event, const RecordFields& fields) {
  if (fd_ < 0) return;
  RecordFields line = RecordFields::object();
  line["card"] = card;
  line["event"] = event;
  if (fields.is_object()) {
    for (const auto& item : fields.items()) line[item.key()] = item.value();
  }
  line["pid"] = static_cast<int64_t>(::getpid());
  line["ns"] = static_cast<int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
  std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  text += '\n';

  // One write per line keeps lines whole; the lock keeps this process's writers from
  // splitting a line should the kernel ever accept only part of it.
  std::lock_guard<std::mutex> lock(mu_);
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a full disk loses the rest of the line; nobody to tell
    data += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace cardsim
