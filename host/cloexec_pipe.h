// A pipe whose two ends are closed on exec, so a child started later inherits neither end
// unless it is handed one on purpose (child_command.h). Two sides: pipe2(2) with
// O_CLOEXEC (cloexec_pipe_linux.cpp) and pipe(2) then fcntl (cloexec_pipe_macos.cpp, where
// pipe2 does not exist).
//
// Promises: true with both ends open, blocking and closed on exec; false with errno set and
// nothing left open. The macOS side sets the flag just after making the pipe, so a fork on
// another thread in between could inherit the ends: framepipe makes pipes and forks on one
// thread only.
#pragma once

namespace host {

bool makeCloexecPipe(int (&ends)[2]);

}  // namespace host
