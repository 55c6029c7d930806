// A picture-sized buffer of whole pages taken straight from the system and given back when
// it goes, so that a benchmark that forks children keeps its own resident memory small
// between runs (the heap may keep tens of megabytes of freed pictures, and a forked child
// starts its peak figure from its parent's resident memory).
//
// Promises: zero-filled, page-aligned; movable, not copyable. Ends the program when the
// system has no memory for it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bench {

class PageBuffer {
 public:
  PageBuffer() = default;
  explicit PageBuffer(size_t bytes);
  ~PageBuffer();
  PageBuffer(PageBuffer&& other) noexcept;
  PageBuffer& operator=(PageBuffer&& other) noexcept;
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;

  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace bench
