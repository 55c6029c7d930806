// A bounded first-in first-out ring of bytes that a descriptor reads straight into.
//
// Promises: never holds more than its capacity. The storage is obtained once and left
// uninitialised, so only the part actually used ever occupies memory. The front of the
// queue is handed out as at most two pieces, ready for writev; what remains after a
// consume goes back to the front of the storage when it is no larger than what was
// consumed, so bytes move at most about once and the storage in use stays compact.
#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace framepipe {

class ByteQueue {
 public:
  explicit ByteQueue(size_t capacity)
      : capacity_(capacity == 0 ? 1 : capacity), storage_(new uint8_t[capacity_]) {}

  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool full() const { return size_ >= capacity_; }

  // Reads once from `fd` into the free space, at most `most` bytes (one read call,
  // repeated only when interrupted). Returns bytes added, 0 at end of file, -1 on an
  // error (errno set; EAGAIN when a non-blocking descriptor had nothing after all). Not
  // to be called when full.
  long readFrom(int fd, size_t most);

  // The first `n` bytes (n <= size()) as one or two pieces; returns how many.
  int front(size_t n, iovec (&pieces)[2]) const;

  // Drops `n` bytes (n <= size()) from the front.
  void consume(size_t n);

 private:
  size_t capacity_;
  std::unique_ptr<uint8_t[]> storage_;
  size_t head_ = 0;
  size_t size_ = 0;
};

}  // namespace framepipe
