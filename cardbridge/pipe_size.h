// Widening a pipe to or from the host (standard input in --run, standard output in
// --capture), so that pictures at the top of the range (2160p60 BGRA is about 2 GB/s) are
// not held back by the small default pipe buffer.
//
// Promises: only a pipe is touched; its buffer is raised toward the system's maximum (on
// Linux /proc/sys/fs/pipe-max-size), never lowered. Failure is not an error: the pipe keeps
// whatever size it had. Returns the buffer size in bytes afterwards, or -1 when `fd` is not
// a pipe or the system offers no way to tell.
//
// Two sides: pipe_size_linux.cpp (F_SETPIPE_SZ), and pipe_size_macos.cpp, which leaves the
// pipe as it is and returns -1: macOS offers no call that reads or sets a pipe's capacity.
#pragma once

namespace cardbridge {

long widenPipe(int fd);

}  // namespace cardbridge
