// framepipe's command line: the two commands, their options, the usage and help texts.
//
// Promises: `parseCommandLine` never exits or prints; it returns what to do, or a usage
// problem as one short sentence that the entry prints before the usage text. Options may
// come in any order after the command; a repeated option takes its last value. For pack,
// everything after "--" is the command to start, taken as it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/frame_rate.h"
#include "wire/picture_file_format.h"

namespace framepipe {

// Largest picture side accepted for packing, in pixels.
inline constexpr uint32_t kMaxPictureSide = 16384;
// Most sound channels accepted for packing.
inline constexpr uint32_t kMaxChannels = 64;
// Picture slots of the shared-memory file: the bridge always holds one, so two at least.
inline constexpr uint32_t kMinSlots = 2;
inline constexpr uint32_t kMaxSlots = 64;
static_assert(wire::usableSlotCount(kMinSlots) && wire::usableSlotCount(kMaxSlots),
              "every --slots count makes a file the bridge takes");

struct PackOptions {
  uint32_t width = 0;
  uint32_t height = 0;
  host::FrameRate rate;
  std::string videoPath = "-";  // "-": standard input
  std::string audioPath;        // empty: no sound
  uint32_t channels = 2;
  bool realtime = false;
  bool followClock = false;          // with realtime and slots: pace by the bridge's clock lines
  bool copy = false;                 // write pictures into the pipe, never lend their pages
  uint32_t slots = 0;                // 0: packets on standard output; else the slot count
  std::vector<std::string> command;  // with slots: the bridge to start, and its arguments
};

struct UnpackOptions {
  std::string inputPath = "-";  // "-": standard input
  std::string rgbaPath;         // empty: none; "-": standard output
  std::string pngDir;           // empty: no PNG files
  uint64_t every = 1;           // keep every Nth picture as PNG
  std::string wavPath;          // empty: none; "-": standard output
};

struct CommandLine {
  enum class Kind { Help, Pack, Unpack, Usage };

  Kind kind = Kind::Usage;
  PackOptions pack;
  UnpackOptions unpack;
  std::string problem;  // Usage: what is wrong
};

CommandLine parseCommandLine(const std::vector<std::string>& args);

// The usage lines (ending in a newline), printed after a usage problem.
std::string_view usageText();
// The whole help (ending in a newline), printed for --help.
std::string_view helpText();

}  // namespace framepipe
