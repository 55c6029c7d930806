/*
 * Offers no page lending on macOS: a null lender and pipe sizes of zero.
 */
#include "framepipe/pipe_pages.h"

namespace framepipe {

PageLender systemPageLender() { return nullptr; }

uint64_t pipeCapacity(int) { return 0; }

uint64_t largestUnprivilegedPipe() { return 0; }

}  // namespace framepipe
