// The pipe floor: what reading the host's packets alone costs, done the way the bridge
// reads them and nothing more. Runs as a child of the benchmark on its standard input.
//
// Promises: widens the pipe toward the system maximum (/proc/sys/fs/pipe-max-size, halving
// while the system refuses), reads each 16-byte header, then a picture of exactly
// `frameBytes` straight into the next of three frame-sized buffers in turn (the one read
// into, the last one read, a spare: what reading alone needs; the bridge keeps more for
// the card's frames, see kKeptPictures), anything else into one growing buffer. Returns 0
// at end of input.
#pragma once

#include <cstddef>

namespace bench {

int runFloorReader(size_t frameBytes);

}  // namespace bench
