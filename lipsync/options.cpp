/*
 * Parses by table: each command lists its options with a callback that checks a value and stores
 * it straight into the CommandLine being built. applyOptions walks the names and values and stops
 * at the first problem, whose text ends up in `problem`. The command parsers derive `kind` from
 * whether that text is empty, so a Usage result may carry fields that were already filled.
 */
#include "lipsync/options.h"

#include <functional>
#include <optional>

#include "host/whole_number.h"
#include "lipsync/marker.h"

namespace lipsync {

namespace {

constexpr uint64_t kMaxSide = 16384;
constexpr uint64_t kMaxChannels = 64;
// 30 x 24 x 3600 = 2592000, the figure the --seconds message spells out; the two must change
// together.
constexpr uint64_t kMaxSeconds = 30ull * 24 * 3600;

using host::parseWhole;

// One option: its name, and what its value does; false when the value is not accepted.
struct Option {
  std::string_view name;
  std::string_view wants;  // for the message: what the value must be
  std::function<bool(std::string_view)> take;
};

// Runs `args` (after the command) through `table`. Empty, or the problem.
std::string applyOptions(const std::vector<std::string>& args, const std::vector<Option>& table) {
  // Starts at 1 to pass over the command, then steps by name and value. The word after a known
  // name is taken as its value even if it looks like an option: in "--rate --size", "--size" goes
  // to the --rate callback.
  for (size_t i = 1; i < args.size(); i += 2) {
    const Option* found = nullptr;
    for (const Option& o : table) {
      if (o.name == args[i]) found = &o;
    }
    // Tested before the missing value, so an unknown last word is reported as unknown.
    if (!found) return "unknown option " + args[i];
    if (i + 1 >= args.size()) return std::string(found->name) + " needs a value";
    if (!found->take(args[i + 1])) {
      return std::string(found->name) + " takes " + std::string(found->wants) + ", not " + args[i + 1];
    }
  }
  return {};
}

CommandLine parseMake(const std::vector<std::string>& args) {
  CommandLine c;
  MakeOptions& m = c.make;
  bool size = false, rate = false, seconds = false;
  const std::vector<Option> table = {
      {"--size", "WxH (1 to 16384 each)",
       [&](std::string_view v) {
         // Splits at the first x: "1920x1080" gives 1920 and 1080. Both sides are checked before
         // either is stored, so a refused size changes neither field.
         const size_t x = v.find('x');
         if (x == std::string_view::npos) return false;
         const auto w = parseWhole(v.substr(0, x), 1, kMaxSide), h = parseWhole(v.substr(x + 1), 1, kMaxSide);
         if (!w || !h) return false;
         m.width = static_cast<uint32_t>(*w);
         m.height = static_cast<uint32_t>(*h);
         // An assignment, not a comparison: it records that --size was given and accepts the
         // value.
         return size = true;
       }},
      {"--rate", "N or N/D",
       [&](std::string_view v) {
         const auto r = host::parseFrameRate(v);
         if (r) m.rate = *r;
         return rate = r.has_value();
       }},
      {"--seconds", "1 to 2592000",
       [&](std::string_view v) {
         const auto s = parseWhole(v, 1, kMaxSeconds);
         if (s) m.seconds = *s;
         return seconds = s.has_value();
       }},
      {"--channels", "1 to 64",
       [&](std::string_view v) {
         const auto n = parseWhole(v, 1, kMaxChannels);
         if (n) m.channels = static_cast<uint32_t>(*n);
         return n.has_value();
       }},
      {"--every", "a count of pictures from 8",
       [&](std::string_view v) {
         // The message above states this minimum as 8, so changing kFlashSteps means changing that
         // text too.
         const auto n = parseWhole(v, 2 * kFlashSteps, UINT32_MAX);
         if (n) m.every = *n;
         return n.has_value();
       }},
      {"--clock-lines", "a file name",
       [&](std::string_view v) {
         c.clockLines = v;
         return !v.empty();
       }},
  };
  c.problem = applyOptions(args, table);
  // Looks for missing options only when there is no earlier problem, which would otherwise be
  // overwritten.
  if (c.problem.empty() && !(size && rate && seconds)) {
    c.problem = "make needs --size, --rate and --seconds";
  }
  c.kind = c.problem.empty() ? CommandLine::Kind::Make : CommandLine::Kind::Usage;
  return c;
}

CommandLine parseMeasure(const std::vector<std::string>& args) {
  CommandLine c;
  MeasureOptions& m = c.measure;
  const std::vector<Option> table = {
      {"--rate", "N or N/D",
       [&](std::string_view v) {
         const auto r = host::parseFrameRate(v);
         if (r) m.rate = *r;
         return r.has_value();
       }},
      {"--window", "milliseconds from 1 to 10000",
       [&](std::string_view v) {
         const auto n = parseWhole(v, 1, 10000);
         if (n) m.windowMs = static_cast<double>(*n);
         return n.has_value();
       }},
  };
  c.problem = applyOptions(args, table);
  // No option is required here: "measure" alone is accepted, with the window at 400 and no rate.
  c.kind = c.problem.empty() ? CommandLine::Kind::Measure : CommandLine::Kind::Usage;
  return c;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  if (!args.empty() && args[0] == "make") return parseMake(args);
  if (!args.empty() && args[0] == "measure") return parseMeasure(args);
  CommandLine c;
  c.problem = args.empty() ? "no command" : "unknown command " + args[0];
  // `kind` still has its initial value, Usage.
  return c;
}

std::string_view usageText() {
  return "usage: lipsync make --size WxH --rate N[/D] --seconds S [--channels C] [--every N]\n"
         "                    [--clock-lines FILE]\n"
         "       lipsync measure [--rate N[/D]] [--window MS]\n";
}

}  // namespace lipsync
