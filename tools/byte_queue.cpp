#include "tools/byte_queue.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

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
  if (size_ == 0) head_ = 0;  // keeps the next reads long and in one piece
}
