// A stand-in of macOS's sysctlbyname for the tests that build macOS sides on Linux: it
// answers integer names from a table and fails for every other name, as macOS does for a
// name it does not know. Empty by default, so the code under test sees no answer.
#pragma once

#include <map>
#include <string>

namespace sysctl_standin {

std::map<std::string, int>& answers();

}  // namespace sysctl_standin
