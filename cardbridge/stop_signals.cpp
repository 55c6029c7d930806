/*
 * A detached thread takes SIGTERM and SIGINT with sigwait and turns the first into a byte in a
 * pipe, whose read end stopRequestFd() hands out for polling. A later signal ends the process,
 * through gGone if the stop is waiting on the card. The flag and the read end are atomic because
 * other threads share them.
 */
#include "cardbridge/stop_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>

namespace cardbridge {

namespace {

std::atomic<int> gStopReadFd{-1};
int gStopWriteFd = -1;  // written by the signal thread only, set before it starts
std::atomic<bool> gWaitsOnCard{false};
std::function<void()> gGone;  // set before the signal thread starts, then only read

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

[[noreturn]] void endBySignal(int sig) {
  ::signal(sig, SIG_DFL);
  // This thread has the signal blocked; without unblocking, raise() would leave it pending and
  // SIGTERM (15) would end in exit code 143.
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);  // only if the default action did not end the process
}

void takeSignals() {
  const sigset_t set = stopSignals();
  bool asked = false;
  for (;;) {
    int sig = 0;
    if (::sigwait(&set, &sig) != 0) continue;
    if (!asked) {
      asked = true;
      const char byte = 1;
      while (::write(gStopWriteFd, &byte, 1) < 0 && errno == EINTR) {
      }
      continue;
    }
    if (gWaitsOnCard.load()) gGone();
    endBySignal(sig);
  }
}

}  // namespace

bool installStopSignals(std::function<void()> gone) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  for (int fd : fds) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  gGone = std::move(gone);
  gStopWriteFd = fds[1];
  const sigset_t set = stopSignals();
  sigset_t before;
  ::pthread_sigmask(SIG_BLOCK, &set, &before);
  // The new thread inherits the mask set above, which sigwait relies on.
  try {
    std::thread(takeSignals).detach();
  } catch (const std::system_error&) {
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::close(fds[0]);
    ::close(fds[1]);
    gStopWriteFd = -1;
    return false;
  }
  // Published last, so a failed install leaves -1.
  gStopReadFd.store(fds[0]);
  return true;
}

int stopRequestFd() { return gStopReadFd.load(); }

void stopWaitsOnCard(bool waiting) { gWaitsOnCard.store(waiting); }

}  // namespace cardbridge
