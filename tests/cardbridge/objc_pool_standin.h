// What the stand-in pool calls (objc_pool_standin.cpp) saw on the calling thread.
#pragma once

namespace objc_pool_standin {

struct Counts {
  int pushed = 0;
  int popped = 0;
  int wrongPops = 0;  // a pop of a pool that is not the thread's newest
  int open = 0;       // pools pushed and not yet popped
};

Counts counts();

}  // namespace objc_pool_standin
