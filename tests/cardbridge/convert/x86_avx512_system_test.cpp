// The macOS side of the system's AVX-512 answer (x86_avx512_system_macos.cpp), built for
// Linux against a stand-in of sysctlbyname that answers from a table.
#include "cardbridge/convert/x86_avx512_system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "tests/cardbridge/convert/sysctl_standin.h"

namespace cardbridge {

namespace {

struct Case {
  const char* what;
  std::map<std::string, int> answers;
  std::optional<bool> expected;
};

TEST(X86Avx512SystemTest, BothNamesMustSayYes) {
  const Case cases[] = {
      {"both yes", {{"hw.optional.avx512f", 1}, {"hw.optional.avx512bw", 1}}, true},
      {"bw no", {{"hw.optional.avx512f", 1}, {"hw.optional.avx512bw", 0}}, false},
      {"f no", {{"hw.optional.avx512f", 0}, {"hw.optional.avx512bw", 1}}, false},
      {"bw unknown", {{"hw.optional.avx512f", 1}}, std::nullopt},
      {"no names", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sysctl_standin::answers() = c.answers;
    EXPECT_EQ(systemRunsAvx512(), c.expected);
  }
  sysctl_standin::answers().clear();
}

}  // namespace

}  // namespace cardbridge
