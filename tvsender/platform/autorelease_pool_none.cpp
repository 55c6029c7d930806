// No object runtime here: the pool does nothing.
#include "tvsender/platform/autorelease_pool.h"

namespace tvsender::platform {

AutoreleasePool::AutoreleasePool() : token_(nullptr) {}
AutoreleasePool::~AutoreleasePool() = default;

}  // namespace tvsender::platform
