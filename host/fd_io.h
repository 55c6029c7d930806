// Whole reads and writes on file descriptors, for the tool's pipes and files.
//
// Promises: an interrupted call is repeated, and a non-blocking descriptor that is not
// ready is waited on (wire/std_streams.h), never taken as an error; a short read
// means end of file was reached (or an error, which `readUpTo` reports through `error`);
// `writeAll` either writes every byte or says why not. Nothing here buffers.
#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <string>

namespace host {

// Reads until `n` bytes have arrived or end of file. Returns how many arrived; on a read
// error returns what arrived before it and sets `error` to the system's text.
size_t readUpTo(int fd, void* buffer, size_t n, std::string* error);

// Writes all `n` bytes. False on an error, with the system's text in `error`.
bool writeAll(int fd, const void* data, size_t n, std::string* error);

// Writes all bytes of `count` pieces, in order. False on an error, with the system's
// text in `error`. The pieces are updated as they are written.
bool writeAllPieces(int fd, iovec* pieces, int count, std::string* error);

// The system's text for an error number ("Broken pipe").
std::string errnoText(int number);

}  // namespace host
