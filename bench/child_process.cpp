/*
 * Starts a program on pipes and accounts for the processor time and memory it used. startChild
 * prepares arguments and environment, forks, and returns the parent's pipe ends in a Child;
 * cpuSecondsSoFar samples that process while it runs, and endChild closes its input and reaps it.
 * The pid must not have been reaped when it is sampled, so sampling comes before endChild.
 */
#include "child_process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/peak_memory.h"

extern char** environ;

namespace bench {

namespace {

void makePipe(int fds[2]) {
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    std::perror("bench_ingest: pipe");
    std::exit(1);
  }
}

std::vector<std::string> childEnvironment(const ChildSpec& spec) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    // Inherited entries that spec.env sets again are left out, so no name appears twice. A name in
    // both env and unset ends up set, because spec.env is appended last.
    bool drop = spec.env.count(name) > 0;
    for (const std::string& u : spec.unset) drop = drop || u == name;
    if (!drop) out.push_back(entry);
  }
  for (const auto& [name, value] : spec.env) out.push_back(name + "=" + value);
  return out;
}

// The pointers lead into `strings`, which must stay alive and unchanged until exec.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

Child startChild(const ChildSpec& spec) {
  // Everything the child needs is built before the fork: between fork and exec it only
  // moves descriptors.
  std::vector<std::string> argStore = spec.args;
  std::vector<std::string> envStore = childEnvironment(spec);
  std::vector<char*> argv = pointers(argStore);
  std::vector<char*> envp = pointers(envStore);
  int in[2], out[2] = {-1, -1};
  makePipe(in);
  if (spec.captureOutput) makePipe(out);

  const pid_t pid = ::fork();
  if (pid < 0) {
    std::perror("bench_ingest: fork");
    std::exit(1);
  }
  if (pid == 0) {
    ::dup2(in[0], 0);
    if (out[1] >= 0) ::dup2(out[1], 1);
    // Clearing the descriptor flags removes close-on-exec, which would otherwise close it at
    // execve.
    if (spec.inheritFd >= 0) ::fcntl(spec.inheritFd, F_SETFD, 0);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(in[0]);
  // With a write end still open here, the reader of the output would never see end of file.
  if (out[1] >= 0) ::close(out[1]);
  Child child;
  child.pid = pid;
  child.in = in[1];
  child.out = out[0];
  return child;
}

double cpuSecondsSoFar(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');  // the command name may hold spaces
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  // After the name: state is field 3, utime 14 and stime 15.
  double ticks = 0;
  // With utime 150 and stime 50 at 100 ticks a second the result is 2.0 seconds.
  for (int n = 3; n <= 15 && fields >> field; ++n) {
    if (n >= 14) ticks += std::atof(field.c_str());
  }
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

Ended endChild(Child& child) {
  // Closed before the wait: a child that reads to end of input would otherwise never end, and
  // wait4 would block.
  if (child.in >= 0) ::close(child.in);
  child.in = -1;
  Ended ended;
  struct rusage usage {};
  while (::wait4(child.pid, &ended.status, 0, &usage) < 0 && errno == EINTR) {
  }
  ended.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                     usage.ru_stime.tv_usec / 1e6;
  ended.maxRssKiB = testsupport::childPeakKib(usage);
  return ended;
}

}  // namespace bench
