/*
 * Creates a pipe whose two ends close themselves on exec.
 */
#include <fcntl.h>
#include <unistd.h>

#include "framepipe/cloexec_pipe.h"

namespace framepipe {

bool makeCloexecPipe(int (&ends)[2]) { return ::pipe2(ends, O_CLOEXEC) == 0; }

}  // namespace framepipe
