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
