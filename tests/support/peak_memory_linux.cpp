/*
 * Returns ru_maxrss unconverted, because Linux already gives it in KiB.
 */
#include "tests/support/peak_memory.h"

namespace testsupport {

long childPeakKib(const struct rusage& usage) { return usage.ru_maxrss; }

}  // namespace testsupport
