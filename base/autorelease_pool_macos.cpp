// macOS: the object runtime's own pool calls (libobjc), the two the compiler emits for
// @autoreleasepool. Plain C++, so that a test here can stand in for the runtime.
#include "base/autorelease_pool.h"

extern "C" {
void* objc_autoreleasePoolPush(void);
void objc_autoreleasePoolPop(void* pool);
}

namespace base {

AutoreleasePool::AutoreleasePool() : token_(objc_autoreleasePoolPush()) {}
AutoreleasePool::~AutoreleasePool() { objc_autoreleasePoolPop(token_); }

}  // namespace base
