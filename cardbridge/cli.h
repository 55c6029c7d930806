// The command line of cardbridge: the walk over the arguments into a CommandLine, the
// choice of the one mode that runs, and the usage line.
//
// Promises: parsing never fails and never prints; unknown arguments and a value option
// without a value are skipped, and numbers that do not parse become 0 (or whatever
// leading number they hold). Only the absence of every mode flag leads to usage.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct CommandLine {
  bool listFlag = false;
  bool runFlag = false;
  bool captureFlag = false;
  int32_t device = 0;
  std::string modeId;
  int32_t channels = 2;
  std::string connection;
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

// The display-mode code a four-byte identifier names, first character in the most
// significant byte ("Hp30" is 0x48703330). Any other length gives 0, which no card offers.
uint32_t modeCodeOf(std::string_view modeId);

// Written to standard error, in one write, when no mode flag is given.
inline constexpr std::string_view kUsageLine =
    "usage: cardbridge --list | --run --device N --mode ID [--channels 2] | --capture "
    "--device N\n";
