// The driver on Linux: "libDeckLinkAPI.so" through the loader's search path, opened the
// way the driver's own loader opens it.
#include <dlfcn.h>

#include <mutex>

#include "decklink/binding.h"
#include "decklink/decklink_api.h"

namespace {

CreateIteratorEntry findEntry() {
  static std::once_flag once;
  static CreateIteratorEntry entry = nullptr;
  std::call_once(once, [] {
    // By bare name, so the loader's own search path decides where the driver lives.
    void* library = dlopen("libDeckLinkAPI.so", RTLD_NOW | RTLD_GLOBAL);
    if (!library) return;
    entry = reinterpret_cast<CreateIteratorEntry>(dlsym(library, kCreateIteratorEntryName));
  });
  return entry;
}

}  // namespace

IDeckLinkIterator* CreateDeckLinkIteratorInstance() {
  CreateIteratorEntry entry = findEntry();
  return entry ? entry() : nullptr;
}
