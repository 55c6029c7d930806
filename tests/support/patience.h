// How long a process test waits for what must come, and the wait for something only a
// look can tell (a file another process writes). A sanitizer build on a busy machine can be
// tens of times slower than a quiet one; a wait that succeeds ends at once, so a long
// deadline costs nothing but the time of a real failure.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

inline constexpr std::chrono::milliseconds kPatience{60000};

// Asks `done` every 10 ms until it holds (true) or `timeout` has passed (false); asks once
// more at the deadline.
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
