// Platforms without an object runtime: nothing to push or pop.
#include "decklink/autorelease_pool.h"

AutoreleasePool::AutoreleasePool() : token_(nullptr) {}
AutoreleasePool::~AutoreleasePool() { (void)token_; }
