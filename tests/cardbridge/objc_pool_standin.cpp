// A stand-in of the object runtime's pool calls for the macOS-sides test: each thread
// keeps its own stack of pools, as the runtime does, and counts what was pushed and popped
// on it; a pop of anything but the thread's newest pool is counted as a fault.
#include "tests/cardbridge/objc_pool_standin.h"

#include <vector>

namespace objc_pool_standin {

namespace {

thread_local std::vector<int*> tStack;
thread_local Counts tCounts;

}  // namespace

Counts counts() {
  Counts c = tCounts;
  c.open = static_cast<int>(tStack.size());
  return c;
}

}  // namespace objc_pool_standin

using objc_pool_standin::tCounts;
using objc_pool_standin::tStack;

extern "C" void* objc_autoreleasePoolPush(void) {
  ++tCounts.pushed;
  tStack.push_back(new int(0));
  return tStack.back();
}

extern "C" void objc_autoreleasePoolPop(void* pool) {
  ++tCounts.popped;
  if (tStack.empty() || tStack.back() != pool) {
    ++tCounts.wrongPops;
    return;
  }
  delete tStack.back();
  tStack.pop_back();
}
