// How long a process test waits for what must come. A sanitizer build on a busy machine
// can be tens of times slower than a quiet one; a wait that succeeds ends at once, so a
// long deadline costs nothing but the time of a real failure.
#pragma once

#include <chrono>

namespace testsupport {

inline constexpr std::chrono::milliseconds kPatience{60000};

}  // namespace testsupport
