/*
 * Starts a program with posix_spawn, its standard streams on pipes, and gathers what it prints
 * until it exits. The constructor launches the child, then a reader thread for each output pipe
 * and, when input is given, a thread that writes it. The readers append to out_ and err_ under mu_
 * and notify cv_, on which the waitFor calls sleep. wait() reaps the child, joins the threads and
 * keeps the result, so a later call returns the same one.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tests/support/peak_memory.h"

extern char** environ;

namespace testsupport {
namespace {

// Removals come before settings, so a name in both unsetEnv and env ends up set. Entries split at
// the first '=': "A=b=c" is name A with value "b=c".
std::vector<std::string> buildEnvironment(const ChildOptions& options) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& name : options.unsetEnv) vars.erase(name);
  for (const auto& [name, value] : options.env) vars[name] = value;
  std::vector<std::string> out;
  for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
  return out;
}

bool closed(const ChildOptions& options, int fd) {
  return std::find(options.closedFds.begin(), options.closedFds.end(), fd) != options.closedFds.end();
}

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Runs `spawn` with the calling thread pinned to processor `cpu` (when >= 0): the child
// inherits the mask, and so does every thread it starts.
template <class Spawn>
int spawnPinned(int cpu, Spawn spawn) {
  if (cpu < 0) return spawn();
  cpu_set_t old, one;
  sched_getaffinity(0, sizeof old, &old);
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  sched_setaffinity(0, sizeof one, &one);
  const int rc = spawn();
  // Without this the calling thread, and the reader threads it starts later, would stay on the
  // child's processor.
  sched_setaffinity(0, sizeof old, &old);
  return rc;
}

}  // namespace

Child::Child(const std::string& program, const ChildOptions& options) {
  int in[2], outp[2], errp[2];
  // Close-on-exec keeps the child from inheriting the parent's ends; holding the write end of its
  // own input, it would never see end of file. The dup2 copies made below don't carry the flag.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(outp, O_CLOEXEC) != 0 || pipe2(errp, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  // The child's ends share their open file descriptions with these, so the flags set
  // here are the ones it finds.
  if (options.stdinNonBlocking) setNonBlocking(in[0]);
  if (options.stdoutPipeBytes > 0) fcntl(outp[1], F_SETPIPE_SZ, options.stdoutPipeBytes);
  // Nobody reads the pipe yet, so a prefill above its capacity would block this write for good;
  // hence the size check first, after any resize and before the pipe may turn non-blocking.
  if (!options.stdoutPrefill.empty() &&
      (static_cast<long>(options.stdoutPrefill.size()) > fcntl(outp[1], F_GETPIPE_SZ) ||
       ::write(outp[1], options.stdoutPrefill.data(), options.stdoutPrefill.size()) !=
           static_cast<ssize_t>(options.stdoutPrefill.size()))) {
    throw std::runtime_error("the prefill does not fit in the output pipe");
  }
  if (options.stdoutNonBlocking) setNonBlocking(outp[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Indexed by the descriptor number the child will see: ends[1] becomes its standard output.
  const int ends[3] = {in[0], outp[1], errp[1]};
  for (int fd = 0; fd < 3; ++fd) {
    if (closed(options, fd)) {
      posix_spawn_file_actions_addclose(&actions, fd);
    } else {
      posix_spawn_file_actions_adddup2(&actions, ends[fd], fd);
    }
  }

  // Children start with default signal handling whatever the test runner set.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Ignored signals and the blocked mask both survive an exec, so each needs its own reset.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> argStore{program};
  argStore.insert(argStore.end(), options.args.begin(), options.args.end());
  // Pointers are taken only once argStore is complete, since growing it could move the strings.
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore = buildEnvironment(options);
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  started_ = std::chrono::steady_clock::now();
  int rc = spawnPinned(options.cpu, [&] {
    return posix_spawn(&pid_, program.c_str(), &actions, &attr, argv.data(), envp.data());
  });
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The readers see end of file only when no write end is left open, so the parent must drop its
  // copies.
  close(in[0]);
  close(outp[1]);
  close(errp[1]);
  // posix_spawn returns the error number instead of setting errno. No thread runs yet, so throwing
  // here leaves none unjoined.
  if (rc != 0) {
    close(in[1]);
    close(outp[0]);
    close(errp[0]);
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
  }
  stdinFd_ = in[1];
  outFd_ = outp[0];
  // Set before the reader thread exists, so it needs no lock.
  outHeld_ = options.stdoutHeld;
  errFd_ = errp[0];
  outReader_ = std::thread([this, delay = options.outReadDelay, piece = options.outReadPiece,
                            pause = options.outReadPause] { drain(outFd_, &out_, delay, piece, pause); });
  errReader_ = std::thread([this] { drain(errFd_, &err_, {}, 0, {}); });
  if (!options.stdinData.empty()) {
    // Written from a thread of its own, so a child that reads slowly (or never) cannot
    // block the test before it gets to wait().
    inWriter_ = std::thread([this, data = options.stdinData, keep = options.keepStdinOpen] {
      write(data);
      if (!keep) closeStdin();
    });
  } else if (!options.keepStdinOpen) {
    closeStdin();
  }
}

Child::~Child() {
  // No result means wait() has not finished, so the threads may still be joinable, and destroying
  // a joinable std::thread ends the process.
  if (!result_) {
    kill(pid_, SIGKILL);
    wait(std::chrono::milliseconds(5000));
  }
}

void Child::drain(int fd, std::string* sink, std::chrono::milliseconds delay, size_t piece,
                  std::chrono::microseconds pause) {
  // The sink tells which stream this is; only standard output can be held.
  if (sink == &out_) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return !outHeld_; });
  }
  std::this_thread::sleep_for(delay);
  char buffer[65536];
  // A piece of 100 reads at most 100 bytes at a time; 0, or anything above 65536, reads up to the
  // whole buffer.
  const size_t most = piece == 0 || piece > sizeof buffer ? sizeof buffer : piece;
  for (;;) {
    if (pause.count() > 0) std::this_thread::sleep_for(pause);
    // Read without the lock, so a silent child doesn't stall callers that need mu_.
    ssize_t n = read(fd, buffer, most);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::lock_guard<std::mutex> lock(mu_);
    sink->append(buffer, static_cast<size_t>(n));
    cv_.notify_all();
  }
  close(fd);
  std::lock_guard<std::mutex> lock(mu_);
  // Lets waitForOutputWhere stop early, as no more output can come.
  if (sink == &out_) outEnded_ = true;
  cv_.notify_all();
}

void Child::releaseStdout() {
  std::lock_guard<std::mutex> lock(mu_);
  outHeld_ = false;
  cv_.notify_all();
}

bool Child::write(const std::string& bytes) { return write(bytes.data(), bytes.size()); }

bool Child::write(const void* data, size_t size) {
  if (stdinFd_ < 0) return false;
  const char* p = static_cast<const char*>(data);
  // A child that has gone away must not end the test runner with SIGPIPE.
  sigset_t pipeSet, old;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  bool ok = true;
  // A pipe may take only part: if 4 of 10 bytes go, p moves on by 4 and 6 remain.
  while (size > 0) {
    ssize_t n = ::write(stdinFd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  // The blocked SIGPIPE stays pending on this thread and would be delivered once the old mask
  // returns, so it is taken out first. The zero timeout returns at once if none is pending.
  if (!ok) {
    struct timespec zero = {0, 0};
    sigtimedwait(&pipeSet, nullptr, &zero);  // consume a pending SIGPIPE
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return ok;
}

void Child::closeStdin() {
  if (stdinFd_ >= 0) close(stdinFd_);
  // The -1 makes a second close do nothing and a later write return false.
  stdinFd_ = -1;
}

void Child::signal(int number) { kill(pid_, number); }

bool Child::waitForOutput(size_t bytes, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, timeout, [&] { return out_.size() >= bytes; });
}

// `done` runs with mu_ held, so it must not call out(), err() or another method of this Child that
// locks. It is asked once more after the wait, so output that ended with the condition met still
// counts.
bool Child::waitForOutputWhere(const std::function<bool(std::string_view)>& done,
                               std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait_for(lock, timeout, [&] { return outEnded_ || done(out_); });
  return done(out_);
}

bool Child::waitForText(const std::string& needle, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, timeout, [&] { return out_.find(needle) != std::string::npos; });
}

// Only newlines count, but the returned list includes an unfinished last line: "a\nb" counts as
// one line and gives two entries. After a timeout it may hold fewer than `count`.
std::vector<std::string> Child::waitForLines(size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait_for(lock, timeout, [&] {
    size_t lines = 0;
    for (char c : out_) lines += c == '\n';
    return lines >= count;
  });
  return splitLines(out_);
}

std::string Child::out() const {
  std::lock_guard<std::mutex> lock(mu_);
  return out_;
}

std::string Child::err() const {
  std::lock_guard<std::mutex> lock(mu_);
  return err_;
}

ChildResult Child::wait(std::chrono::milliseconds timeout) {
  if (result_) return *result_;
  ChildResult result;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  struct rusage usage {};
  for (;;) {
    // Polled without blocking every 2 ms so the deadline can be checked; wait4 also delivers the
    // resource usage used below.
    pid_t r = wait4(pid_, &status, WNOHANG, &usage);
    if (r == pid_) break;
    if (r < 0 && errno != EINTR) break;
    // After the kill the loop goes on until the child is reaped; timedOut keeps the kill to one.
    if (std::chrono::steady_clock::now() >= deadline && !result.timedOut) {
      result.timedOut = true;
      kill(pid_, SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started_);
  // The writer thread uses stdinFd_, so it is joined before the descriptor is closed.
  if (inWriter_.joinable()) inWriter_.join();
  closeStdin();
  // A reader still held would never wake, and the join below would hang.
  releaseStdout();
  if (outReader_.joinable()) outReader_.join();
  if (errReader_.joinable()) errReader_.join();
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.termSignal = WTERMSIG(status);
  result.maxRssKb = childPeakKib(usage);
  {
    std::lock_guard<std::mutex> lock(mu_);
    result.out = out_;
    result.err = err_;
  }
  // Tells the destructor that the child is reaped; its pid may by then belong to another process
  // and must not be killed.
  result_ = result;
  return result;
}

ChildResult runChild(const std::string& program, const ChildOptions& options) {
  Child child(program, options);
  return child.wait(options.timeout);
}

// "a\n\nb" gives "a", "" and "b"; empty text gives no lines.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

}  // namespace testsupport
