// One autorelease pool of the platform's object runtime around a scope.
//
// On macOS the system's objects (the card driver's, the caster's frameworks) expect a pool
// around everything that uses them, and threads other than the main one, and the caster's
// set-up before its event loop, have none of their own: the bridge's entry and each
// callback the driver makes on its own threads make one, as does the caster's set-up.
//
// Promises: the pool is pushed when an AutoreleasePool is made and popped when it goes, on
// the same thread. Where there is no such runtime it does nothing. The build picks the side
// (autorelease_pool_none.cpp, autorelease_pool_macos.cpp).
#pragma once

namespace base {

class AutoreleasePool {
 public:
  AutoreleasePool();
  ~AutoreleasePool();
  AutoreleasePool(const AutoreleasePool&) = delete;
  AutoreleasePool& operator=(const AutoreleasePool&) = delete;

 private:
  void* token_;
};

}  // namespace base
