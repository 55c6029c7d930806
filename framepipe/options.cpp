/*
 * Turns the argument list into a CommandLine that holds either the command to run with its options
 * filled in, or a sentence saying what is wrong. Each command has a table that ties option names
 * to handlers; walk matches the arguments against it, and a handler checks one value and stores
 * it. Rules that span several options are checked after the walk, from the filled options and the
 * list of names seen. Problems travel up as optional strings, where an empty optional means good,
 * and printing is left to the caller.
 */
#include "framepipe/options.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "host/whole_number.h"

namespace framepipe {

namespace {

// Printed after the problem sentence on a usage error, so it stays short; kHelp is the long form.
// Both are written by hand and not built from the option tables, so a change to a table does not
// show up in either.
constexpr std::string_view kUsage =
    "usage: framepipe pack --size WxH --rate N[/D] [--video FILE] [--audio FILE "
    "[--channels N]] [--realtime]\n"
    "                      [--copy | --slots N -- COMMAND [ARGS...]]\n"
    "       framepipe unpack [--input FILE] [--rgba FILE] [--png-dir DIR [--every N]] "
    "[--wav FILE]\n"
    "       framepipe --help\n";

constexpr std::string_view kHelp =
    "framepipe: packs raw pictures and sound into cardbridge's packet stream, and unpacks\n"
    "the stream that cardbridge --capture writes.\n"
    "\n"
    "framepipe pack --size WxH --rate N[/D] [--video FILE] [--audio FILE [--channels N]]\n"
    "               [--realtime [--follow-clock]]\n"
    "               [--copy | --slots N -- COMMAND [ARGS...]]\n"
    "  Reads raw 8-bit BGRA pictures of WxH pixels (--video, default standard input) and,\n"
    "  with --audio, signed 16-bit little-endian PCM of N channels at 48000 Hz (default 2),\n"
    "  and writes PlayVideo and PlayAudio packets on standard output: each picture\n"
    "  followed by the sound that falls within its duration at the rate N/D pictures per\n"
    "  second (for example 30000/1001), counted exactly so the sound never drifts.\n"
    "  --realtime sends each picture when it is due; otherwise as fast as the reader\n"
    "  takes them. The stream ends with the last picture: a picture cut short is an\n"
    "  error, sound that ends early is sent as far as it goes, and sound past the last\n"
    "  picture is not sent. FILE may be a file, a named pipe or - for standard input.\n"
    "  When standard output is a pipe, the memory of large pictures is lent to it\n"
    "  (vmsplice) rather than copied into it; --copy copies them, for a reader that\n"
    "  passes the pipe's pages on with splice instead of reading them.\n"
    "  With --slots, pictures reach the bridge through shared memory instead: framepipe\n"
    "  starts COMMAND (cardbridge --run ...) with a sealed shared picture file of N slots\n"
    "  (2 to 64) and \"--picture-fd FD\" added to its arguments, reads each picture into\n"
    "  a free slot and sends a PlaySlot packet that names it; sound goes as before. The\n"
    "  bridge's status lines come out on standard output, less the lines that free slots.\n"
    "  With --slots and --realtime, --follow-clock paces by the card's clock instead of\n"
    "  the host's: once the bridge (cardbridge --run --sync) writes a clock line\n"
    "  {\"state\":\"clock\",\"ppm\":P,...}, pictures and their sound go at the rate times\n"
    "  (1 + P/1000000), the schedule taken on from that moment without a jump, and again\n"
    "  at each new line; until the first one, at the rate itself.\n"
    "  Examples:\n"
    "    ffmpeg -i in.mp4 -f rawvideo -pix_fmt bgra -s 1920x1080 -r 30 - |\n"
    "      framepipe pack --size 1920x1080 --rate 30 --realtime |\n"
    "      cardbridge --run --device 0 --mode Hp30 --channels 0\n"
    "    ffmpeg -i in.mp4 -f rawvideo -pix_fmt bgra -s 1920x1080 -r 30 - |\n"
    "      framepipe pack --size 1920x1080 --rate 30 --realtime --slots 8 --\n"
    "        cardbridge --run --device 0 --mode Hp30 --channels 0\n"
    "\n"
    "framepipe unpack [--input FILE] [--rgba FILE] [--png-dir DIR [--every N]] [--wav FILE]\n"
    "  Reads a capture stream (--input, default standard input) and writes its pictures\n"
    "  as raw 8-bit RGBA one after another (--rgba, - for standard output), as numbered\n"
    "  PNG files DIR/frame-NNNNNN.png keeping every Nth picture (--png-dir, --every,\n"
    "  default 1; NNNNNN counts every picture of the stream from 0), and its sound as a\n"
    "  2-channel 16-bit 48000 Hz WAV file (--wav). Each status object is written to\n"
    "  standard error as one line. Input that is not a well-formed capture stream ends\n"
    "  the run with a message; what was written before it stays complete.\n"
    "  Example:\n"
    "    cardbridge --capture --device 0 | framepipe unpack --png-dir shots --every 30 \\\n"
    "      --wav sound.wav\n"
    "\n"
    "Exit status: 0 done, 1 bad input or a file that cannot be read or written, 2 usage.\n"
    "With --slots: the command's own exit status once the whole stream was sent (128 + S\n"
    "when signal S ended it); when the command ended before that, its status if not 0,\n"
    "else 1; 1 when pack failed on its side or the command could not be started.\n";

// One option: its name, whether it takes a value, and what it does with the value.
// A handler returns a problem, or nothing when the value is good.
template <typename Options>
struct OptionSpec {
  std::string_view name;
  // Decides whether walk consumes the following argument as well. For a plain switch it does not,
  // and `apply` gets an empty string.
  bool takesValue;
  std::function<std::optional<std::string>(Options&, const std::string&)> apply;
};

// Splits at the first 'x': for "1920x1080" x is 4, so the width is read from "1920" and the height
// from "1080". Nothing is stored unless both sides are good.
std::optional<std::string> applySize(PackOptions& o, const std::string& v) {
  const size_t x = v.find('x');
  const auto w = host::parseWhole(std::string_view(v).substr(0, x), 1, kMaxPictureSide);
  // Without an 'x' the position is npos, and npos + 1 wraps to 0. The height would then be read
  // from the whole text, and a bare "1920" would pass as 1920x1920, hence the separate case.
  const auto h = x == std::string::npos
                     ? std::nullopt
                     : host::parseWhole(std::string_view(v).substr(x + 1), 1, kMaxPictureSide);
  if (!w || !h) {
    return "--size must be WIDTHxHEIGHT, each from 1 to " + std::to_string(kMaxPictureSide) +
           ", not '" + v + "'";
  }
  o.width = static_cast<uint32_t>(*w);
  o.height = static_cast<uint32_t>(*h);
  return std::nullopt;
}

// The rate is kept in the form parseFrameRate returns, not as a decimal number, since a rate such
// as 30000/1001 has no finite decimal form.
std::optional<std::string> applyRate(PackOptions& o, const std::string& v) {
  const auto rate = host::parseFrameRate(v);
  if (!rate) {
    return "--rate must be N or N/D with whole numbers from 1 to " +
           std::to_string(host::kMaxRateTerm) + ", not '" + v + "'";
  }
  o.rate = *rate;
  return std::nullopt;
}

std::optional<std::string> applyChannels(PackOptions& o, const std::string& v) {
  const auto n = host::parseWhole(v, 1, kMaxChannels);
  if (!n) return "--channels must be from 1 to " + std::to_string(kMaxChannels) + ", not '" + v + "'";
  o.channels = static_cast<uint32_t>(*n);
  return std::nullopt;
}

// The lower bound also keeps 0 out, which leaves 0 free to mean that --slots was not given;
// parseCommandLine and the entry code both test for that.
std::optional<std::string> applySlots(PackOptions& o, const std::string& v) {
  const auto n = host::parseWhole(v, kMinSlots, kMaxSlots);
  if (!n) {
    return "--slots must be from " + std::to_string(kMinSlots) + " to " +
           std::to_string(kMaxSlots) + ", not '" + v + "'";
  }
  o.slots = static_cast<uint32_t>(*n);
  return std::nullopt;
}

std::optional<std::string> applyEvery(UnpackOptions& o, const std::string& v) {
  const auto n = host::parseWhole(v, 1, UINT32_MAX);
  if (!n) return "--every must be a whole number from 1 up, not '" + v + "'";
  o.every = *n;
  return std::nullopt;
}

// Shared by the options that name a file or directory, in both commands; the member pointer picks
// the field to fill. Refusing an empty value is what lets parseCommandLine read an empty audioPath
// or pngDir as "not given".
template <typename Options>
std::optional<std::string> notEmpty(std::string Options::*field, std::string_view name,
                                    Options& o, const std::string& v) {
  if (v.empty()) return std::string(name) + " needs a file name";
  o.*field = v;
  return std::nullopt;
}

// Built on the first call and kept until the program ends. walk relies on that: it points into the
// table, and the names it adds to `seen` are views of the table's names.
const std::vector<OptionSpec<PackOptions>>& packOptions() {
  static const std::vector<OptionSpec<PackOptions>> table = {
      {"--size", true, applySize},
      {"--rate", true, applyRate},
      {"--video", true,
       [](PackOptions& o, const std::string& v) {
         return notEmpty(&PackOptions::videoPath, "--video", o, v);
       }},
      {"--audio", true,
       [](PackOptions& o, const std::string& v) {
         return notEmpty(&PackOptions::audioPath, "--audio", o, v);
       }},
      {"--channels", true, applyChannels},
      {"--realtime", false,
       [](PackOptions& o, const std::string&) -> std::optional<std::string> {
         o.realtime = true;
         return std::nullopt;
       }},
      {"--follow-clock", false,
       [](PackOptions& o, const std::string&) -> std::optional<std::string> {
         o.followClock = true;
         return std::nullopt;
       }},
      {"--copy", false,
       [](PackOptions& o, const std::string&) -> std::optional<std::string> {
         o.copy = true;
         return std::nullopt;
       }},
      {"--slots", true, applySlots},
  };
  return table;
}

const std::vector<OptionSpec<UnpackOptions>>& unpackOptions() {
  static const std::vector<OptionSpec<UnpackOptions>> table = {
      {"--input", true,
       [](UnpackOptions& o, const std::string& v) {
         return notEmpty(&UnpackOptions::inputPath, "--input", o, v);
       }},
      {"--rgba", true,
       [](UnpackOptions& o, const std::string& v) {
         return notEmpty(&UnpackOptions::rgbaPath, "--rgba", o, v);
       }},
      {"--png-dir", true,
       [](UnpackOptions& o, const std::string& v) {
         return notEmpty(&UnpackOptions::pngDir, "--png-dir", o, v);
       }},
      {"--every", true, applyEvery},
      {"--wav", true,
       [](UnpackOptions& o, const std::string& v) {
         return notEmpty(&UnpackOptions::wavPath, "--wav", o, v);
       }},
  };
  return table;
}

// Walks the arguments after the command through the table; the first problem wins.
// `seen` collects the names given, for the checks that look at several options.
template <typename Options>
std::optional<std::string> walk(const std::vector<OptionSpec<Options>>& table,
                                const std::vector<std::string>& args, Options& options,
                                std::vector<std::string_view>& seen) {
  // Starts at 1 because args[0] is the command word itself. A repeated option is applied again, so
  // for "--rate 25 --rate 30" the later value stands.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const OptionSpec<Options>* spec = nullptr;
    for (const auto& candidate : table) {
      if (candidate.name == arg) spec = &candidate;
    }
    if (!spec) {
      // A lone "-" is not treated as an option here; it has a meaning only as the value of an
      // option that takes a file.
      if (arg.rfind("-", 0) == 0 && arg.size() > 1) return "unknown option '" + arg + "'";
      return "unexpected argument '" + arg + "'";
    }
    std::string value;
    if (spec->takesValue) {
      if (i + 1 >= args.size()) return std::string(spec->name) + " needs a value";
      // The next argument is taken as it stands, even when it starts with a dash. That is how
      // "--video -" works, and it also means "--video --realtime" names a file called
      // "--realtime".
      value = args[++i];
    }
    // A name is recorded only after its value was accepted, so a name in `seen` means that its
    // field holds a checked value.
    if (auto problem = spec->apply(options, value)) return problem;
    seen.push_back(spec->name);
  }
  return std::nullopt;
}

bool has(const std::vector<std::string_view>& seen, std::string_view name) {
  for (auto s : seen) {
    if (s == name) return true;
  }
  return false;
}

// Starts from a fresh CommandLine, so options already filled in before the problem was found are
// dropped with the old one.
CommandLine usage(std::string problem) {
  CommandLine line;
  line.kind = CommandLine::Kind::Usage;
  line.problem = std::move(problem);
  return line;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  for (const auto& arg : args) {
    if (arg == "--") break;  // what follows belongs to the command to start
    // Help is looked for before anything is checked, so it wins over mistakes elsewhere on the
    // line. After "--" it is left alone: "pack --slots 8 -- cardbridge --help" does not ask for
    // this program's help.
    if (arg == "--help" || arg == "-h") return CommandLine{CommandLine::Kind::Help, {}, {}, {}};
  }
  // The code below reads args[0], so an empty list has to be turned away first.
  if (args.empty()) return usage("no command given");

  CommandLine line;
  std::vector<std::string_view> seen;
  if (args[0] == "pack") {
    line.kind = CommandLine::Kind::Pack;
    // The command after "--" is the bridge's business, options and all.
    const auto dashes = std::find(args.begin(), args.end(), "--");
    // Only what precedes the first "--" is walked. As the split comes before the walk, "--" cannot
    // serve as an option's value: "--video -- cmd" ends as "--video needs a value". A second "--"
    // is passed on as part of the command.
    const std::vector<std::string> own(args.begin(), dashes);
    const bool commandGiven = dashes != args.end();
    if (commandGiven) line.pack.command.assign(dashes + 1, args.end());
    if (auto problem = walk(packOptions(), own, line.pack, seen)) return usage(*problem);
    if (!has(seen, "--size")) return usage("pack needs --size WxH");
    if (!has(seen, "--rate")) return usage("pack needs --rate N[/D]");
    // Looks at `seen` rather than at the channel count, because the count has a default and cannot
    // tell whether the option was given.
    if (has(seen, "--channels") && line.pack.audioPath.empty()) {
      return usage("--channels needs --audio");
    }
    // Two readers of one descriptor would each get only some of its bytes, with pictures and sound
    // mixed.
    if (line.pack.videoPath == "-" && line.pack.audioPath == "-") {
      return usage("--video and --audio cannot both read standard input");
    }
    // Together these three checks leave two cases: slots and a non-empty command, or neither.
    // packThroughBridge depends on this, as it takes the first element of the command for its
    // messages, and the entry code picks that path by the slot count alone.
    if (commandGiven && line.pack.command.empty()) return usage("-- needs a command after it");
    if (commandGiven && line.pack.slots == 0) return usage("a command after -- needs --slots N");
    if (!commandGiven && line.pack.slots != 0) return usage("--slots needs a command after --");
    if (line.pack.copy && line.pack.slots != 0) {
      return usage("--copy and --slots do not go together");
    }
    // The clock lines come from the bridge as a child, and only pacing can follow them.
    if (line.pack.followClock && line.pack.slots == 0) {
      return usage("--follow-clock needs --slots N -- COMMAND (it reads the bridge's lines)");
    }
    // Checked here because the entry code tests followClock before realtime when it picks a pacer,
    // so --follow-clock alone would turn pacing on unasked.
    if (line.pack.followClock && !line.pack.realtime) return usage("--follow-clock needs --realtime");
    return line;
  }
  if (args[0] == "unpack") {
    line.kind = CommandLine::Kind::Unpack;
    // The whole list is walked, since unpack starts no command; a "--" here is reported as an
    // unknown option.
    if (auto problem = walk(unpackOptions(), args, line.unpack, seen)) return usage(*problem);
    if (has(seen, "--every") && line.unpack.pngDir.empty()) return usage("--every needs --png-dir");
    // A single "-" is fine, but with both the raw pictures and the WAV data would run together in
    // one output.
    if (line.unpack.rgbaPath == "-" && line.unpack.wavPath == "-") {
      return usage("--rgba and --wav cannot both write standard output");
    }
    return line;
  }
  // Also reached when an option comes before the command, since only the first argument is tried
  // as the command word.
  return usage("unknown command '" + args[0] + "'");
}

// The view refers to a string literal, so it stays valid for the whole run and the caller has
// nothing to free.
std::string_view usageText() { return kUsage; }
std::string_view helpText() { return kHelp; }

}  // namespace framepipe
