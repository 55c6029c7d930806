// How long a process test waits for what must come. A sanitizer build on a busy machine
// can be tens of times slower than a quiet one; every wait ends as soon as what it waits
// for has come (output, a record line: file_watch.h, an exit), so a long deadline costs
// nothing but the time of a real failure.
#pragma once

#include <chrono>

namespace testsupport {

inline constexpr std::chrono::milliseconds kPatience{60000};

}  // namespace testsupport
