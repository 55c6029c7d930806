// lipsync's command line: the two commands, their options, the usage text.
//
// Promises: `parseCommandLine` never prints or exits; it returns what to do or, for a
// usage problem, one short sentence saying what is wrong. Options may come in any order
// after the command; a repeated option takes its last value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lipsync/make.h"
#include "lipsync/measure.h"

namespace lipsync {

struct CommandLine {
  enum class Kind { Make, Measure, Usage };
  Kind kind = Kind::Usage;
  MakeOptions make;
  // make: the bridge's status lines as a file, to pace by the card's clock
  // (host/clock_lines_file.h); empty: by the host's.
  std::string clockLines;
  MeasureOptions measure;
  std::string problem;  // Usage: what is wrong
};

CommandLine parseCommandLine(const std::vector<std::string>& args);

// The usage lines, ending in a newline.
std::string_view usageText();

}  // namespace lipsync
