#include <fcntl.h>
#include <unistd.h>

#include "host/cloexec_pipe.h"

namespace host {

bool makeCloexecPipe(int (&ends)[2]) { return ::pipe2(ends, O_CLOEXEC) == 0; }

}  // namespace host
