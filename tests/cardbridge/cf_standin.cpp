/*
 * Answers a handful of Core Foundation bundle calls from a table of live objects, with outcomes a
 * test picks through set. Create calls go through make, which owns the new object in gLive and
 * hands out its address as the reference; later calls turn a reference back into text with textOf,
 * and CFRelease drops the entry. The state is plain globals with no lock, so calls must not
 * overlap between threads.
 */
#include "tests/cardbridge/cf_standin.h"

#include <CoreFoundation/CoreFoundation.h>

#include <map>
#include <memory>

namespace cf_standin {

namespace {

struct Object {
  std::string text;  // a string's bytes, a URL's or a bundle's path
};

World gWorld;
Seen gSeen;
std::map<const void*, std::unique_ptr<Object>> gLive;

const void* make(std::string text) {
  auto object = std::make_unique<Object>(Object{std::move(text)});
  const void* key = object.get();
  // Moving the unique_ptr leaves the object where it is, so the key taken before stays its
  // address.
  gLive[key] = std::move(object);
  ++gSeen.live;
  return key;
}

// A made object's text, or a constant string's (CFSTR gives a plain C string here).
std::string textOf(const void* p) {
  const auto it = gLive.find(p);
  // Anything outside the table is read as a zero-terminated string, so a released reference must
  // never get here.
  return it != gLive.end() ? it->second->text : std::string(static_cast<const char*>(p));
}

}  // namespace

void set(const World& world) {
  gWorld = world;
  // The counts restart with the table; a reference kept from before would then count as a stray
  // release.
  gSeen = Seen{};
  gLive.clear();
}

const Seen& seen() { return gSeen; }

}  // namespace cf_standin

using cf_standin::gLive;
using cf_standin::gSeen;
using cf_standin::gWorld;

extern "C" {

const CFAllocatorRef kCFAllocatorDefault = nullptr;

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* cStr, CFStringEncoding) {
  return static_cast<CFStringRef>(cf_standin::make(cStr));
}

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef filePath, CFURLPathStyle,
                                       Boolean) {
  return static_cast<CFURLRef>(cf_standin::make(cf_standin::textOf(filePath)));
}

CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundleURL) {
  // Noted before the refusal, so a test sees the path even when no bundle is made.
  gSeen.bundlePath = cf_standin::textOf(bundleURL);
  if (!gWorld.bundleMade) return nullptr;
  return static_cast<CFBundleRef>(const_cast<void*>(cf_standin::make(gSeen.bundlePath)));
}

Boolean CFBundleLoadExecutableAndReturnError(CFBundleRef, CFErrorRef* error) {
  if (gWorld.codeLoads) return true;
  // The error is a made object too: it stays in the live count until the caller releases it.
  if (error && gWorld.errorGiven) {
    *error = static_cast<CFErrorRef>(const_cast<void*>(cf_standin::make("refused")));
  }
  return false;
}

void* CFBundleGetFunctionPointerForName(CFBundleRef, CFStringRef functionName) {
  gSeen.symbolAsked = cf_standin::textOf(functionName);
  return reinterpret_cast<void*>(gWorld.entry);
}

void CFRelease(CFTypeRef cf) {
  // erase gives 0 for null and for constant strings, which were never put in the table.
  if (gLive.erase(cf) == 1) {
    --gSeen.live;
  } else {
    ++gSeen.strayReleases;
  }
}

}  // extern "C"
