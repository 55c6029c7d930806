// Run-time binding of the card driver library.
//
// Promises: the library is looked up on first use, once per process, safely from any
// thread; later calls reuse what the first found. A missing library or a library without
// the iterator entry means the card API is not installed, and the call yields nullptr. A
// library that is there but that the system would not load is told apart (refused): on
// macOS a host with the hardened runtime refuses a framework signed by another team unless
// it carries the library-validation entitlement. The library stays loaded until the
// process ends.
//
// One implementation file per platform: binding_dlopen.cpp finds "libDeckLinkAPI.so"
// through the dynamic loader's search path; binding_macos.cpp opens the framework bundle
// at its fixed install path.
#pragma once

#include "decklink/decklink_api.h"

class IDeckLinkIterator;

// A new card iterator with one reference for the caller, or nullptr when the card API is
// not installed or was refused.
IDeckLinkIterator* CreateDeckLinkIteratorInstance();

enum class CardApi { Present, Missing, Refused };

// What the process's binding found (looking the library up first if nobody has yet).
CardApi cardApiState();

// What one look-up found: the entry, or why there is none.
struct CardApiBinding {
  CardApi state = CardApi::Missing;
  CreateIteratorEntry entry = nullptr;
};

// One look-up of the library at `where`, not cached: the process's binding makes it once
// with the platform's fixed name; tests make it with their own libraries.
CardApiBinding bindCardApi(const char* where);
