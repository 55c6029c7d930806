/*
 * Takes the place of the system's sysctlbyname at link time; tests fill the one table behind
 * answers() before they run the code that asks.
 */
#include "tests/cardbridge/convert/sysctl_standin.h"

#include <cstddef>
#include <cstring>

namespace sysctl_standin {

std::map<std::string, int>& answers() {
  static std::map<std::string, int> table;
  return table;
}

}  // namespace sysctl_standin

extern "C" int sysctlbyname(const char* name, void* oldp, size_t* oldlenp, void*, size_t) {
  const auto it = sysctl_standin::answers().find(name);
  // oldlenp comes in as the buffer's capacity.
  if (it == sysctl_standin::answers().end() || !oldlenp || *oldlenp < sizeof(int)) return -1;
  std::memcpy(oldp, &it->second, sizeof(int));
  *oldlenp = sizeof(int);
  return 0;
}
