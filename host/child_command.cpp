#include "host/child_command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "host/cloexec_pipe.h"
#include "host/fd_io.h"

namespace host {

namespace {

void closeBoth(int (&fds)[2]) {
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace

std::optional<ChildCommand> startChild(const std::vector<std::string>& args, int inheritFd,
                                       std::string* error) {
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  // `report` carries the errno of a failed exec back; it closes on a good one.
  int pipes[3][2];
  int made = 0;
  while (made < 3 && makeCloexecPipe(pipes[made])) ++made;
  if (made < 3) {
    *error = "cannot start " + args[0] + ": " + errnoText(errno);
    while (made > 0) closeBoth(pipes[--made]);
    return std::nullopt;
  }
  int (&in)[2] = pipes[0];
  int (&out)[2] = pipes[1];
  int (&report)[2] = pipes[2];
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only calls that are safe between fork and exec from here on.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &plain, nullptr);
    // Standard streams 0 to 2 are always open here (base::openStandardStreams), so the
    // pipes are numbered above them and dup2 really copies (clearing close-on-exec).
    int problem = 0;
    if (::dup2(in[0], STDIN_FILENO) < 0 || ::dup2(out[1], STDOUT_FILENO) < 0 ||
        ::fcntl(inheritFd, F_SETFD, 0) != 0) {
      problem = errno;
    } else {
      ::execvp(argv[0], argv.data());
      problem = errno;
    }
    [[maybe_unused]] const ssize_t ignored = ::write(report[1], &problem, sizeof problem);
    ::_exit(127);
  }
  const int forkError = errno;
  ::close(in[0]);
  ::close(out[1]);
  ::close(report[1]);
  if (pid < 0) {
    *error = "cannot start " + args[0] + ": " + errnoText(forkError);
    ::close(in[1]);
    ::close(out[0]);
    ::close(report[0]);
    return std::nullopt;
  }
  int problem = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &problem, sizeof problem);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof problem)) {
    *error = "cannot start " + args[0] + ": " + errnoText(problem);
    ::close(in[1]);
    ::close(out[0]);
    waitChild(pid);
    return std::nullopt;
  }
  return ChildCommand{pid, in[1], out[0]};
}

ChildEnd waitChild(pid_t pid) {
  int raw = 0;
  while (::waitpid(pid, &raw, 0) < 0) {
    if (errno != EINTR) return ChildEnd{1, "lost (" + errnoText(errno) + ")"};
  }
  if (WIFSIGNALED(raw)) {
    return ChildEnd{128 + WTERMSIG(raw), "killed by signal " + std::to_string(WTERMSIG(raw))};
  }
  return ChildEnd{WEXITSTATUS(raw), "exit status " + std::to_string(WEXITSTATUS(raw))};
}

}  // namespace host
