// Counts the heap memory a fuzz target holds, so targets can assert a bound on memory
// rather than merely survive. Replaces the global operator new and delete of the target
// binary (include it in exactly one file per target), the aligned forms too (payload
// storage, cardbridge/payload_bytes.h, is aligned); sizes come from the allocator, so every
// block is counted as the allocator sees it. Storage mapped straight from the system (a
// payload of 1 MiB or more) is not counted.
//
// Use: AllocMeter::start() before the code under test, AllocMeter::peakSinceStart()
// after it: the highest number of bytes held at any moment in between, above what was
// held at start().
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace AllocMeter {

inline std::atomic<long long> live{0};
inline std::atomic<long long> peak{0};
inline std::atomic<long long> base{0};

inline void start() {
  base = live.load();
  peak = live.load();
}

inline long long peakSinceStart() { return peak.load() - base.load(); }

inline void* take(std::size_t n, std::size_t alignment = 0) {
  void* p = alignment == 0
                ? std::malloc(n == 0 ? 1 : n)
                : std::aligned_alloc(alignment, ((n == 0 ? 1 : n) + alignment - 1) / alignment *
                                                    alignment);
  if (!p) throw std::bad_alloc();
  const long long now = live += static_cast<long long>(malloc_usable_size(p));
  long long seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
  return p;
}

inline void give(void* p) {
  if (!p) return;
  live -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}

}  // namespace AllocMeter

void* operator new(std::size_t n) { return AllocMeter::take(n); }
void* operator new[](std::size_t n) { return AllocMeter::take(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return AllocMeter::take(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept {
  return operator new(n, tag);
}
void* operator new(std::size_t n, std::align_val_t a) {
  return AllocMeter::take(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return AllocMeter::take(n, static_cast<std::size_t>(a));
}
void operator delete(void* p, std::align_val_t) noexcept { AllocMeter::give(p); }
void operator delete[](void* p, std::align_val_t) noexcept { AllocMeter::give(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { AllocMeter::give(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { AllocMeter::give(p); }
void operator delete(void* p) noexcept { AllocMeter::give(p); }
void operator delete[](void* p) noexcept { AllocMeter::give(p); }
void operator delete(void* p, std::size_t) noexcept { AllocMeter::give(p); }
void operator delete[](void* p, std::size_t) noexcept { AllocMeter::give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { AllocMeter::give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { AllocMeter::give(p); }
