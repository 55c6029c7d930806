// Platforms without an object runtime: nothing to push or pop.
#include "base/autorelease_pool.h"

namespace base {

AutoreleasePool::AutoreleasePool() : token_(nullptr) {}
AutoreleasePool::~AutoreleasePool() { (void)token_; }

}  // namespace base
