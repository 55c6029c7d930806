// Starting the bridge as a child of `pack --slots`: its standard input a pipe from us, its
// standard output a pipe to us, its standard error ours, and one descriptor of ours (the
// picture file) inherited on purpose.
//
// Promises: the child runs `args` (looked up on PATH like a shell would) with the signal
// dispositions a fresh program expects: SIGPIPE back to default, though this process
// ignores it. No other descriptor of ours reaches it (they are all closed on exec). When
// the program cannot be started, startChild says why and no child is left behind.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace host {

struct ChildCommand {
  pid_t pid = -1;
  int input = -1;   // ours to write: the child's standard input
  int output = -1;  // ours to read: the child's standard output
};

// `args[0]` is the program. Nothing with the system's reason in `error`.
std::optional<ChildCommand> startChild(const std::vector<std::string>& args, int inheritFd,
                                       std::string* error);

struct ChildEnd {
  int status = 0;    // the exit status, or 128 + the signal that ended it
  std::string how;   // "exit status 4", "killed by signal 9"
};

// Waits for the child to end.
ChildEnd waitChild(pid_t pid);

}  // namespace host
