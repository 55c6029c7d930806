// Core Foundation for the tests that build macOS sides on Linux: the cross-build's own
// declarations, with constant strings made as plain C strings (Linux compilers have no
// constant CFString). The calls themselves are cf_standin.cpp's.
#pragma once

#include "macos-cross/frameworks/CoreFoundation.framework/Headers/CoreFoundation.h"

#undef CFSTR
#define CFSTR(cStr) (reinterpret_cast<CFStringRef>("" cStr ""))
