// The children bench_ingest measures: a program started by fork and exec with a pipe of
// ours on its standard input and, when asked, another on its standard output; its
// processor time while it runs and its peak resident memory when it ends.
//
// Promises: the child is forked straight from this process and execs at once (no
// posix_spawn, whose vfork-style child shares the parent's memory and so carries the
// parent's peak into the child's figure). A forked child's peak starts from this process's
// resident memory at the fork, so callers fork before they allocate pictures. The child
// gets descriptors 0, 1 (or ours when not captured), 2, and the one descriptor handed down
// under its own number; every descriptor made here is close-on-exec in this process.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

struct ChildSpec {
  std::vector<std::string> args;          // args[0]: the program's path
  std::map<std::string, std::string> env; // set in the child, over our environment
  std::vector<std::string> unset;         // removed from the child's environment
  bool captureOutput = false;             // a pipe on the child's standard output
  int inheritFd = -1;                     // handed down when >= 0
};

struct Child {
  pid_t pid = -1;
  int in = -1;   // we write the child's standard input
  int out = -1;  // we read its standard output, when captured
};

struct Ended {
  int status = 0;
  double cpuSeconds = 0;  // user + system of all its threads, from wait4
  long maxRssKiB = 0;     // from wait4 (tests/support/peak_memory.h)
};

// Ends the program when the child cannot be made.
Child startChild(const ChildSpec& spec);

// User + system seconds the child has used so far (/proc/PID/stat, all threads, the same
// clock wait4 reads at the end); negative when it cannot be read.
double cpuSecondsSoFar(pid_t pid);

// Closes the child's standard input and waits for it to end. Its standard output, when
// captured, belongs to whoever reads it and is not touched.
Ended endChild(Child& child);

}  // namespace bench
