// Writing the bridge's input packets on a pipe: the 16-byte input header of wire/ and the
// payload, in one writev where it fits.
//
// Promises: a packet is written whole or the call returns false (the reader has gone);
// interrupted writes are resumed. SIGPIPE must be ignored by the caller.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bench {

bool writePacket(int fd, uint32_t type, const void* payload, size_t length);

// A packet announcing `length` payload bytes, sent as the `pieceBytes` at `piece` over and
// over (for lengths no buffer should hold).
bool writeLongPacket(int fd, uint32_t type, uint64_t length, const uint8_t* piece, size_t pieceBytes);

}  // namespace bench
