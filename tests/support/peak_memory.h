// The peak resident memory of a child that has ended, in KiB, from the resource usage
// wait4(2) gave for it. Two sides: peak_memory_linux.cpp (ru_maxrss is in KiB) and
// peak_memory_macos.cpp (ru_maxrss is commonly said to be in bytes there; no source we
// have confirms it, so a macOS figure wants checking before it is trusted). A child's
// task_info is out of reach without special rights, so rusage is all a parent has.
#pragma once

#include <sys/resource.h>

namespace testsupport {

long childPeakKib(const struct rusage& usage);

}  // namespace testsupport
