// The caster's entry: checks the launch arguments, refuses a start without a usable
// stream address, and otherwise runs the application with its one controller.
//
// Returns the process exit status: 1 for a refused start; 0 if the event loop ever
// returns. Orderly ends leave through the application's terminate path instead.
#pragma once

#include <string>
#include <vector>

#include "tvsender/platform/platform.h"

namespace tvsender {

int runEntry(platform::Platform& platform, const std::vector<std::string>& args);

}  // namespace tvsender
