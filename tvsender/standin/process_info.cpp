// The stand-in's process arguments: those main received, journalled.
#include "tvsender/platform/process_info.h"

#include "tvsender/standin/journal.h"

namespace tvsender::platform {

std::vector<std::string> processArguments(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  standin::journal({{"call", "arguments"}, {"args", args}});
  return args;
}

}  // namespace tvsender::platform
