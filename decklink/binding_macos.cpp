// The driver as installed on a Mac: a framework bundle at a fixed path.
#include <CoreFoundation/CoreFoundation.h>
#include <sys/stat.h>

#include "decklink/binding.h"
#include "decklink/binding_once.h"
#include "decklink/decklink_api.h"

namespace {

constexpr const char* kFrameworkPath = "/Library/Frameworks/DeckLinkAPI.framework";

}  // namespace

CardApiBinding bindCardApi(const char* where) {
  CardApiBinding found;
  // Whether a bundle object can be made for a path that is not there is not promised
  // anywhere we could read: a missing framework must never read as a refused one.
  struct stat info;
  if (stat(where, &info) != 0) return found;
  CFStringRef path = CFStringCreateWithCString(kCFAllocatorDefault, where,
                                               kCFStringEncodingUTF8);
  if (!path) return found;
  CFURLRef url = CFURLCreateWithFileSystemPath(kCFAllocatorDefault, path,
                                               kCFURLPOSIXPathStyle, true);
  CFRelease(path);
  if (!url) return found;
  // The bundle is kept for the life of the process: the entry points into it.
  CFBundleRef bundle = CFBundleCreate(kCFAllocatorDefault, url);
  CFRelease(url);
  if (!bundle) return found;
  // Whether looking up a function loads the bundle's code by itself is not promised
  // anywhere we could read; loading it first is the documented way. A bundle that is there
  // but whose code the system will not load (library validation under the hardened
  // runtime) is refused, not missing: the host can do something about it.
  CFErrorRef error = nullptr;
  if (!CFBundleLoadExecutableAndReturnError(bundle, &error)) {
    if (error) CFRelease(error);
    found.state = CardApi::Refused;
    return found;
  }
  found.entry = reinterpret_cast<CreateIteratorEntry>(
      CFBundleGetFunctionPointerForName(bundle, CFSTR("CreateDeckLinkIteratorInstance_0004")));
  if (found.entry) found.state = CardApi::Present;
  return found;
}

CardApi cardApiState() { return decklink_binding::processBinding(kFrameworkPath).state; }

IDeckLinkIterator* CreateDeckLinkIteratorInstance() {
  CreateIteratorEntry entry = decklink_binding::processBinding(kFrameworkPath).entry;
  return entry ? entry() : nullptr;
}
