// What the system offers for lending pages to a pipe (packet_output.h) and for telling a
// pipe's size. Two sides: vmsplice(2), F_GETPIPE_SZ and /proc/sys/fs/pipe-max-size
// (pipe_pages_linux.cpp), and nothing (pipe_pages_macos.cpp: macOS has no vmsplice and no
// way to read or set a pipe's capacity), where every picture is written.
//
// Promises: a lender never blocks: it returns the bytes lent, or -1 with errno (EAGAIN
// when the pipe is full; EINVAL, ENOSYS or EBADF when this descriptor or system does not
// lend). Lent pages stay the caller's (never gifted). Any thread may call.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <cstdint>

namespace host {

using PageLender = ssize_t (*)(int fd, const iovec* pieces, unsigned long count);

// The system's lender, or null where it has none.
PageLender systemPageLender();

// The capacity of the pipe `fd` now; 0 when it cannot be told.
uint64_t pipeCapacity(int fd);

// The largest capacity a process without special rights may give a pipe; 0 when the
// system cannot tell (then nothing is lent).
uint64_t largestUnprivilegedPipe();

}  // namespace host
