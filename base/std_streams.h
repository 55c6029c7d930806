// The standard streams as a host may hand them over: closed, or non-blocking pipes.
//
// Promises: openStandardStreams leaves descriptors 0, 1 and 2 open, each one that was
// closed now on /dev/null (read-only for 0, write-only for 1 and 2), so no file the
// program opens later can take their place; it is called first thing in main, before
// anything else is opened. readSome and writeWhole treat a descriptor that would block
// (EAGAIN, EWOULDBLOCK) as one that is not ready yet: they wait with poll() until it is
// and go on. An interrupted call is repeated. So a read gets at least one byte unless the
// stream has ended or failed, and a write delivers every byte of every piece, in order,
// unless the descriptor fails. Neither buffers anything. Any thread may call them.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>

namespace base {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. When /dev/null itself
// cannot be opened the descriptor stays closed.
void openStandardStreams();

// One read of up to `n` bytes. Returns the count (at least 1), 0 at end of file, or -1 on
// an error (errno set). Waits while nothing has arrived on a non-blocking descriptor.
ssize_t readSome(int fd, void* buffer, size_t n);

// Writes all bytes of `count` pieces in order, waiting while the descriptor is full. The
// pieces are advanced as they go out. False on an error (errno set).
bool writeWhole(int fd, iovec* pieces, int count);

// The same for one piece.
bool writeWhole(int fd, const void* data, size_t n);

}  // namespace base
