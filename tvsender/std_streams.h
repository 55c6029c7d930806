// The standard streams as a host may hand them over: closed, or non-blocking pipes.
//
// Promises: openStandardStreams leaves descriptors 0, 1 and 2 open, each one that was
// closed now on /dev/null, so no file opened later can take their place; main calls it
// before anything else is opened. writeWhole delivers every byte in order: an interrupted
// write is repeated, and a descriptor that would block (a non-blocking pipe that is full)
// is waited on with poll() until it takes more. Nothing is buffered. Any thread may call.
#pragma once

#include <cstddef>

namespace tvsender {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. When /dev/null itself
// cannot be opened the descriptor stays closed.
void openStandardStreams();

// Writes all `n` bytes. False on an error (errno set).
bool writeWhole(int fd, const void* data, size_t n);

}  // namespace tvsender
