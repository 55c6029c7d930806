// The command line of cardbridge: the walk over the arguments into a CommandLine, the
// choice of the one mode that runs, and the usage line.
//
// Promises: parsing never fails and never prints; unknown arguments and a value option
// without a value are skipped, and numbers that do not parse become 0 (or whatever
// leading number they hold). Only the absence of every mode flag leads to usage.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cardbridge {

struct CommandLine {
  bool listFlag = false;
  bool runFlag = false;
  bool captureFlag = false;
  bool syncFlag = false;  // --sync: --run keeps sound in step with the pictures
  int32_t device = 0;
  std::string modeId;
  int32_t channels = 2;
  std::string connection;
  std::optional<int32_t> pictureFd;  // --picture-fd: the host's shared picture file
};

enum class ModeChoice { List, Run, Capture, Usage };

// Walks argv[1..argc-1]. Each argument is compared whole with the option names.
CommandLine parseCommandLine(int argc, const char* const* argv);

// Picks the mode in a fixed order, whatever the order of the arguments: list, then run,
// then capture; none of them gives usage.
ModeChoice chooseMode(const CommandLine& line);

// Decimal as the host writes it: optional leading white space, an optional sign, digits
// up to the first other character. No digits gives 0. A number beyond 32 bits wraps
// (modulo 2^32) rather than being refused.
int32_t parseInt(std::string_view text);

}  // namespace cardbridge
