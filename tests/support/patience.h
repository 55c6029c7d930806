// How long a process test waits for what must come. A sanitizer build on a busy machine
// can be tens of times slower than a quiet one; every wait ends as soon as what it waits
// for has come (output, a record line: file_watch.h, an exit), so a long deadline costs
// nothing but the time of a real failure.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

inline constexpr std::chrono::milliseconds kPatience{60000};

// For what no event announces (the state of another process's thread, say): asks `done`
// every 10 ms until it holds (true) or `timeout` has passed (false); asks once more at the
// deadline.
inline bool pollUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = kPatience) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace testsupport
