// Run-time binding of the card driver library.
//
// Promises: the library is looked up on first use, once per process, safely from any
// thread; later calls reuse what the first found. A missing library or a library without
// the iterator entry means the card API is not installed, and the call yields nullptr.
// The library stays loaded until the process ends.
//
// One implementation file per platform: binding_dlopen.cpp finds "libDeckLinkAPI.so"
// through the dynamic loader's search path; binding_macos.cpp opens the framework bundle
// at its fixed install path.
#pragma once

class IDeckLinkIterator;

// A new card iterator with one reference for the caller, or nullptr when the card API is
// not installed.
IDeckLinkIterator* CreateDeckLinkIteratorInstance();
