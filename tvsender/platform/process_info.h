// The process's own arguments, as the platform delivers them (entry 0 is the program).
#pragma once

#include <string>
#include <vector>

namespace tvsender::platform {

// argc/argv are what main received; a platform that knows its arguments may ignore them.
std::vector<std::string> processArguments(int argc, char** argv);

}  // namespace tvsender::platform
