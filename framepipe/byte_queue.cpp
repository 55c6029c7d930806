#include "framepipe/byte_queue.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace framepipe {

long ByteQueue::readFrom(int fd, size_t most) {
  // The free space that follows the bytes, up to the end of the storage or the head.
  const size_t tail = (head_ + size_) % capacity_;
  const size_t room = std::min(
      most, tail >= head_ && size_ < capacity_ ? capacity_ - tail : head_ - tail);
  for (;;) {
    const ssize_t got = ::read(fd, storage_.get() + tail, room);
    if (got < 0 && errno == EINTR) continue;
    if (got > 0) size_ += static_cast<size_t>(got);
    return static_cast<long>(got);
  }
}

int ByteQueue::front(size_t n, iovec (&pieces)[2]) const {
  n = std::min(n, size_);
  const size_t first = std::min(n, capacity_ - head_);
  pieces[0] = {storage_.get() + head_, first};
  if (first == n) return 1;
  pieces[1] = {storage_.get(), n - first};
  return 2;
}

void ByteQueue::consume(size_t n) {
  n = std::min(n, size_);
  head_ = (head_ + n) % capacity_;
  size_ -= n;
  // Back to the front of the storage whenever that moves no more than was just taken,
  // so reads stay long and in one piece and a large ring is not walked through for
  // nothing; each byte is moved at most about once.
  if (head_ != 0 && size_ <= n && head_ + size_ <= capacity_) {
    std::memmove(storage_.get(), storage_.get() + head_, size_);
    head_ = 0;
  }
}

}  // namespace framepipe
