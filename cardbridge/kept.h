// Keeping what the card may still use after a mode has ended: the device list, adapters and
// callback objects the driver can call into on its own threads until the process is gone.
//
// Promises: keptUntilExit<T>() makes a new T and never destroys it. Every T made this way
// stays reachable from one static root per type, so a leak checker does not count it,
// however the build optimises. Main thread only.
#pragma once

#include <memory>
#include <vector>

namespace cardbridge {

template <class T>
T& keptUntilExit() {
  static auto* const all = new std::vector<std::unique_ptr<T>>;
  all->push_back(std::make_unique<T>());
  return *all->back();
}

}  // namespace cardbridge
