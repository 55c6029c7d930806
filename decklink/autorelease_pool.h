// One autorelease pool of the platform's object runtime around a scope.
//
// On macOS the card driver hands out runtime objects that expect a pool around everything
// that calls it; the pool is pushed when an AutoreleasePool is made and popped when it
// goes, on the same thread. The entry makes one, and so does each callback the driver
// makes on its own threads, which have no pool of their own. Elsewhere there is no such runtime and the pool does nothing. The build picks the
// implementation file (autorelease_pool_none.cpp or autorelease_pool_macos.cpp).
#pragma once

class AutoreleasePool {
 public:
  AutoreleasePool();
  ~AutoreleasePool();
  AutoreleasePool(const AutoreleasePool&) = delete;
  AutoreleasePool& operator=(const AutoreleasePool&) = delete;

 private:
  void* token_;
};
