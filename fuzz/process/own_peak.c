/* Runs a program and writes its own peak resident memory, in kB, to a file.
 *
 *   own_peak FILE PROGRAM [ARG...]
 *
 * Why a process of its own: the peak the system reports for a child includes memory of
 * the process that started it. A child started with posix_spawn shares its parent's
 * address space until it executes the program, and the parent's high-water mark is
 * carried into the child's; a forked child starts with the parent's resident pages
 * counted. A large fuzzer would therefore see its own size in every bridge it measures.
 * This launcher is small, so what it passes on is a few hundred kB at most, the same for
 * every run.
 *
 * Standard streams, environment and working folder are passed on unchanged. The program
 * is killed when the launcher dies. The launcher ends the way the program ended: with
 * its exit status, or by the same signal. Exit status 127 when the program could not be
 * started, 126 for a usage or file problem (nothing is written then). */
#define _GNU_SOURCE
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    fputs("usage: own_peak FILE PROGRAM [ARG...]\n", stderr);
    return 126;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    perror("own_peak: fork");
    return 126;
  }
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127); /* the launcher is already gone */
    execv(argv[2], argv + 2);
    fprintf(stderr, "own_peak: cannot run %s: %s\n", argv[2], strerror(errno));
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  memset(&usage, 0, sizeof usage);
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      perror("own_peak: wait4");
      return 126;
    }
  }
  FILE* file = fopen(argv[1], "w");
  if (!file || fprintf(file, "%ld\n", usage.ru_maxrss) < 0 || fclose(file) != 0) {
    perror("own_peak: writing the peak");
    return 126;
  }
  if (WIFSIGNALED(status)) {
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 126;
}
