// macOS: the kernel's hw.optional.avx512* answers (1 for yes, 0 for no).
#include <cstddef>

#include "cardbridge/convert/x86_avx512_system.h"

// As <sys/sysctl.h> declares it; declared here so that this side also builds into a Linux
// test with a stand-in.
extern "C" int sysctlbyname(const char* name, void* oldp, size_t* oldlenp, void* newp,
                            size_t newlen);

namespace cardbridge {

namespace {

// The name's integer answer, or empty when the system has no such name.
std::optional<int> ask(const char* name) {
  int value = 0;
  size_t size = sizeof value;
  if (sysctlbyname(name, &value, &size, nullptr, 0) != 0 || size != sizeof value) return {};
  return value;
}

}  // namespace

std::optional<bool> systemRunsAvx512() {
  const std::optional<int> f = ask("hw.optional.avx512f");
  const std::optional<int> bw = ask("hw.optional.avx512bw");
  if (!f || !bw) return {};
  return *f != 0 && *bw != 0;
}

}  // namespace cardbridge
