// Core Foundation as this project uses it, declared for the macOS cross-build only: the
// string and bundle calls behind the card driver's binding and its platform strings, and
// the enumeration macros the other framework declarations build on. A build on a Mac
// includes the SDK's own header instead.
#pragma once

#include <stdint.h>

// An enumeration type with a fixed underlying type that is also a type name. Written
// after a typedef, typedef CF_ENUM(uint32_t, Name) { ... }; the typedef lands on a spare
// name for the underlying type, because an enumeration base may stand only where the
// enumeration itself is declared.
#ifndef CF_ENUM
#define CF_ENUM(_type, _name) \
  _type _name##_EnumBase;     \
  enum _name : _type;         \
  typedef enum _name _name;   \
  enum _name : _type
// Option sets are the plain integer type, so that 0 and combinations of bits need no cast:
// typedef CF_OPTIONS(uint32_t, Name) { ... };
#define CF_OPTIONS(_type, _name) \
  _type _name;                   \
  enum : _name
#endif

#ifdef __cplusplus
#define CF_EXPORT extern "C"
#else
#define CF_EXPORT extern
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef signed long CFIndex;
typedef unsigned char Boolean;
typedef unsigned char UInt8;
typedef unsigned int UInt32;
typedef UInt32 CFStringEncoding;
typedef const void* CFTypeRef;
typedef const struct __CFString* CFStringRef;
typedef const struct __CFAllocator* CFAllocatorRef;
typedef const struct __CFURL* CFURLRef;
typedef struct __CFBundle* CFBundleRef;
typedef struct __CFError* CFErrorRef;

typedef CFIndex CFURLPathStyle;
enum { kCFURLPOSIXPathStyle = 0, kCFURLHFSPathStyle = 1, kCFURLWindowsPathStyle = 2 };

enum { kCFStringEncodingUTF8 = 0x08000100 };
static const CFIndex kCFNotFound = -1;

extern const CFAllocatorRef kCFAllocatorDefault;

#define CFSTR(cStr) ((CFStringRef)__builtin___CFStringMakeConstantString("" cStr ""))

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef allocator, CFStringRef filePath,
                                       CFURLPathStyle pathStyle, Boolean isDirectory);
CFBundleRef CFBundleCreate(CFAllocatorRef allocator, CFURLRef bundleURL);
Boolean CFBundleLoadExecutableAndReturnError(CFBundleRef bundle, CFErrorRef* error);
Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle);
void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName);
CFIndex CFStringGetLength(CFStringRef theString);
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);
Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize,
                           CFStringEncoding encoding);
const char* CFStringGetCStringPtr(CFStringRef theString, CFStringEncoding encoding);
CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr,
                                      CFStringEncoding encoding);
CFTypeRef CFRetain(CFTypeRef cf);
void CFRelease(CFTypeRef cf);

#ifdef __cplusplus
}
#endif
