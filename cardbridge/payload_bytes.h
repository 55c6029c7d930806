// Memory for the payloads the packet reader holds: a byte vector whose storage starts on a
// 64-byte boundary, and large storage (a picture) on a page of its own straight from the
// system. A large block from the ordinary heap starts 16 bytes past a page, and the
// kernel's copy out of a pipe into memory that is not so aligned costs more than twice as
// much per byte (measured on x86-64: 2160p pictures from a 1 MiB pipe, 26 a second against
// 45), which is most of what reading a picture costs. Large storage goes back to the system
// when it is freed, as large heap blocks do.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace cardbridge {

template <class T>
struct CacheLineAllocator {
  using value_type = T;
  static constexpr std::align_val_t kAlignment{64};

  CacheLineAllocator() = default;
  template <class U>
  CacheLineAllocator(const CacheLineAllocator<U>&) {}

  static constexpr size_t kMappedBytes = size_t{1} << 20;  // from here on: whole pages

  T* allocate(size_t n) {
    const size_t bytes = n * sizeof(T);
    if (bytes < kMappedBytes) return static_cast<T*>(::operator new(bytes, kAlignment));
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) {
    const size_t bytes = n * sizeof(T);
    if (bytes < kMappedBytes) {
      ::operator delete(p, kAlignment);
    } else {
      munmap(p, bytes);
    }
  }

  template <class U>
  bool operator==(const CacheLineAllocator<U>&) const {
    return true;
  }
};

using PayloadBytes = std::vector<uint8_t, CacheLineAllocator<uint8_t>>;

}  // namespace cardbridge
