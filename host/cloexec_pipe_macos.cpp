#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/cloexec_pipe.h"

namespace host {

bool makeCloexecPipe(int (&ends)[2]) {
  if (::pipe(ends) != 0) return false;
  for (const int fd : ends) {
    if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
      const int problem = errno;
      ::close(ends[0]);
      ::close(ends[1]);
      errno = problem;
      return false;
    }
  }
  return true;
}

}  // namespace host
