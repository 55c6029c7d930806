// Pieces every fuzz target shares: a check that aborts with its place (libFuzzer keeps the
// input that triggered it), and a writer that hands a stream to a pipe in uneven pieces so
// readers meet short reads at every boundary.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define CHECK(cond)                                                                 \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

// Writes `size` bytes of `data` to `fd` in pieces whose sizes follow `seed`, then closes
// `fd`. Stops early when the reader has gone (a write fails).
inline void feed(int fd, const uint8_t* data, size_t size, uint8_t seed) {
  uint32_t x = seed | 1u;
  size_t at = 0;
  while (at < size) {
    x = x * 1103515245u + 12345u;
    size_t piece = 1 + (x >> 16) % 97;
    if (x & 0x100) piece *= 61;
    piece = std::min(piece, size - at);
    const ssize_t wrote = ::write(fd, data + at, piece);
    if (wrote <= 0) break;  // the reader has stopped; nothing more is wanted
    at += static_cast<size_t>(wrote);
  }
  ::close(fd);
}
