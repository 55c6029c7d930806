// Runs a real program as a child process for process-level tests.
//
// `runChild` feeds the child's standard input from a string (then closes it), collects
// standard output and standard error as raw bytes, and waits for the exit, killing the
// child (SIGKILL) if it outlives the timeout. `Child` is the interactive form: the test
// writes to its standard input, reads its output as it arrives, sends signals and waits.
// Output is drained by a background thread, so a chatty child never blocks on a full pipe.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testsupport {

struct ChildOptions {
  std::vector<std::string> args;              // without the program path
  std::map<std::string, std::string> env;     // set (or replaced) in the child
  std::vector<std::string> unsetEnv;          // removed from the child's environment
  std::string stdinData;                      // written (by a thread of its own), then closed
  bool keepStdinOpen = false;                 // Child only: leave standard input open
  std::chrono::milliseconds timeout{20000};   // runChild: kill after this long

  // How a hostile host hands the streams over.
  bool stdinNonBlocking = false;   // the child's end of standard input is non-blocking
  bool stdoutNonBlocking = false;  // the child's end of standard output is non-blocking
  int stdoutPipeBytes = 0;         // size asked for the output pipe; 0: the system's
  std::string stdoutPrefill;       // already in the output pipe at the start (fits in it);
                                   // the test reads these bytes first
  std::vector<int> closedFds;      // of 0, 1 and 2: closed when the child starts
  // A slow reader of standard output: nothing is read for `outReadDelay`, then at most
  // `outReadPiece` bytes a read (0: as many as wait) with `outReadPause` after each.
  std::chrono::milliseconds outReadDelay{0};
  size_t outReadPiece = 0;
  std::chrono::microseconds outReadPause{0};
  // A host that has stopped reading: nothing is read from standard output until
  // releaseStdout() (or the wait for the exit).
  bool stdoutHeld = false;
  int cpu = -1;  // >= 0: the child and every thread it starts run on this processor only
};

struct ChildResult {
  int exitCode = -1;   // exit status, or -1 when ended by a signal
  int termSignal = 0;  // the signal that ended it, or 0
  bool timedOut = false;
  std::string out;
  std::string err;
  std::chrono::milliseconds elapsed{0};
  // The child's peak resident memory as the system counts it, which includes the starting
  // process's own high-water mark (the child shares its address space until it executes
  // the program): only meaningful when this process is small.
  long maxRssKb = 0;
};

ChildResult runChild(const std::string& program, const ChildOptions& options);

class Child {
 public:
  Child(const std::string& program, const ChildOptions& options);
  ~Child();  // kills the child if it still runs
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // Writes all bytes to standard input; false when the pipe is closed.
  bool write(const std::string& bytes);
  bool write(const void* data, size_t size);
  void closeStdin();
  // Starts reading standard output, when it was held (ChildOptions::stdoutHeld).
  void releaseStdout();
  void signal(int number);

  // Waits until standard output holds at least `bytes` bytes in all, or the timeout passes.
  bool waitForOutput(size_t bytes, std::chrono::milliseconds timeout);
  // Waits until `done` holds for standard output so far (asked again as output arrives);
  // false when the deadline passed or the output ended first.
  bool waitForOutputWhere(const std::function<bool(std::string_view)>& done,
                          std::chrono::milliseconds timeout);
  // Waits until standard output contains `needle`.
  bool waitForText(const std::string& needle, std::chrono::milliseconds timeout);
  // Waits until standard output holds `count` complete lines; returns them all so far.
  std::vector<std::string> waitForLines(size_t count, std::chrono::milliseconds timeout);
  std::string out() const;
  std::string err() const;

  // Waits for the exit; kills the child after the timeout. Output readers are joined.
  ChildResult wait(std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));

 private:
  void drain(int fd, std::string* sink, std::chrono::milliseconds delay, size_t piece,
             std::chrono::microseconds pause);

  pid_t pid_ = -1;
  int stdinFd_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  std::chrono::steady_clock::time_point started_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::string out_;
  bool outEnded_ = false;  // standard output reached its end
  bool outHeld_ = false;   // standard output is not read yet
  std::string err_;
  std::thread inWriter_;
  std::thread outReader_;
  std::thread errReader_;
  std::optional<ChildResult> result_;
};

// Splits text at newlines; a trailing newline makes no empty last entry.
std::vector<std::string> splitLines(const std::string& text);

}  // namespace testsupport
