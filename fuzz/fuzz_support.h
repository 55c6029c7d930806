// Pieces every fuzz target shares: a check that aborts with its place (libFuzzer keeps the
// input that triggered it), and a stream for a reader: either a pipe that a writer thread
// fills in uneven pieces, so readers meet short reads at every boundary, or a memory file.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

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

// A descriptor to read `length` bytes of `stream` from: a pipe fed by `*writer` in pieces
// that follow `seed` when `viaPipe`, else a memory file holding all of it. The caller reads,
// closes the descriptor and then joins `*writer` when it is joinable.
inline int openStream(const uint8_t* stream, size_t length, bool viaPipe, uint8_t seed,
                      std::thread* writer) {
  if (viaPipe) {
    int fds[2];
    CHECK(::pipe(fds) == 0);
    *writer = std::thread(feed, fds[1], stream, length, seed);
    return fds[0];
  }
  const int fd = memfd_create("stream", MFD_CLOEXEC);
  CHECK(fd >= 0);
  CHECK(::write(fd, stream, length) == static_cast<ssize_t>(length));
  CHECK(::lseek(fd, 0, SEEK_SET) == 0);
  return fd;
}
