// One autorelease pool of the platform's object runtime around a scope: for the caster's
// set-up before the event loop, which brings its own pools once it runs.
//
// Promises: the pool is pushed when an AutoreleasePool is made and popped when it goes, on
// the same thread. Where there is no such runtime it does nothing. The build picks the
// side (autorelease_pool_none.cpp, macos/autorelease_pool_macos.cpp).
#pragma once

namespace tvsender::platform {

class AutoreleasePool {
 public:
  AutoreleasePool();
  ~AutoreleasePool();
  AutoreleasePool(const AutoreleasePool&) = delete;
  AutoreleasePool& operator=(const AutoreleasePool&) = delete;

 private:
  void* token_;
};

}  // namespace tvsender::platform
