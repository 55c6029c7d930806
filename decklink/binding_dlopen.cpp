// The driver on Linux: "libDeckLinkAPI.so" through the loader's search path, opened the
// way the driver's own loader opens it.
#include <dlfcn.h>

#include "decklink/binding.h"
#include "decklink/binding_once.h"
#include "decklink/decklink_api.h"

namespace {

// By bare name, so the loader's own search path decides where the driver lives.
constexpr const char* kLibraryName = "libDeckLinkAPI.so";

}  // namespace

CardApiBinding bindCardApi(const char* where) {
  CardApiBinding found;
  void* library = dlopen(where, RTLD_NOW | RTLD_GLOBAL);
  if (!library) {
    // A library the loader finds but cannot bind every call of (built against what this
    // machine lacks) still opens lazily: it is there, and refused. Closed at once, never
    // used. Anything else (not found, not a library for this machine) reads as missing.
    if (void* there = dlopen(where, RTLD_LAZY | RTLD_LOCAL)) {
      dlclose(there);
      found.state = CardApi::Refused;
    }
    return found;
  }
  found.entry = reinterpret_cast<CreateIteratorEntry>(dlsym(library, kCreateIteratorEntryName));
  if (found.entry) found.state = CardApi::Present;
  return found;
}

CardApi cardApiState() { return decklink_binding::processBinding(kLibraryName).state; }

IDeckLinkIterator* CreateDeckLinkIteratorInstance() {
  CreateIteratorEntry entry = decklink_binding::processBinding(kLibraryName).entry;
  return entry ? entry() : nullptr;
}
