// The driver as installed on a Mac: a framework bundle at a fixed path.
#include <CoreFoundation/CoreFoundation.h>

#include <mutex>

#include "decklink/binding.h"
#include "decklink/decklink_api.h"

namespace {

CreateIteratorEntry findEntry() {
  static std::once_flag once;
  static CreateIteratorEntry entry = nullptr;
  std::call_once(once, [] {
    CFURLRef url = CFURLCreateWithFileSystemPath(
        kCFAllocatorDefault, CFSTR("/Library/Frameworks/DeckLinkAPI.framework"),
        kCFURLPOSIXPathStyle, true);
    if (!url) return;
    // The bundle is kept for the life of the process: the entry points into it.
    CFBundleRef bundle = CFBundleCreate(kCFAllocatorDefault, url);
    CFRelease(url);
    if (!bundle) return;
    // Whether looking up a function loads the bundle's code by itself is not promised
    // anywhere we could read; loading it first is the documented way. Code that will not
    // load means no card API, as a missing bundle does.
    if (!CFBundleLoadExecutable(bundle)) return;
    entry = reinterpret_cast<CreateIteratorEntry>(CFBundleGetFunctionPointerForName(
        bundle, CFSTR("CreateDeckLinkIteratorInstance_0004")));
  });
  return entry;
}

}  // namespace

IDeckLinkIterator* CreateDeckLinkIteratorInstance() {
  CreateIteratorEntry entry = findEntry();
  return entry ? entry() : nullptr;
}
