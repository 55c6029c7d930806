/*
 * Answers for macOS: a null page lender and zero pipe sizes.
 */
#include "host/pipe_pages.h"

namespace host {

PageLender systemPageLender() { return nullptr; }

uint64_t pipeCapacity(int) { return 0; }

uint64_t largestUnprivilegedPipe() { return 0; }

}  // namespace host
