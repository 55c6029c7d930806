/*
 * Leaves every descriptor untouched and reports its buffer size as unknown.
 */
#include "cardbridge/pipe_size.h"

namespace cardbridge {

long widenPipe(int) { return -1; }

}  // namespace cardbridge
