#include "cardbridge/cli.h"

#include <array>

namespace cardbridge {

namespace {

// One row per option: its exact text and what it sets. A flag sets a bool; a value
// option takes the next argument whatever it looks like.
struct Option {
  std::string_view text;
  bool CommandLine::*flag;
  void (*setValue)(CommandLine&, std::string_view);
};

const std::array<Option, 9> kOptions{{
    {"--list", &CommandLine::listFlag, nullptr},
    {"--run", &CommandLine::runFlag, nullptr},
    {"--capture", &CommandLine::captureFlag, nullptr},
    {"--sync", &CommandLine::syncFlag, nullptr},
    {"--device", nullptr, [](CommandLine& l, std::string_view v) { l.device = parseInt(v); }},
    {"--mode", nullptr, [](CommandLine& l, std::string_view v) { l.modeId = v; }},
    {"--channels", nullptr, [](CommandLine& l, std::string_view v) { l.channels = parseInt(v); }},
    {"--connection", nullptr, [](CommandLine& l, std::string_view v) { l.connection = v; }},
    {"--picture-fd", nullptr, [](CommandLine& l, std::string_view v) { l.pictureFd = parseInt(v); }},
}};

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    for (const Option& option : kOptions) {
      if (arg != option.text) continue;
      if (option.flag) {
        line.*option.flag = true;
      } else if (i + 1 < argc) {
        option.setValue(line, argv[i + 1]);
        ++i;
      }
      // A value option that is the last argument has nothing to take; it is skipped.
      break;
    }
  }
  return line;
}

ModeChoice chooseMode(const CommandLine& line) {
  if (line.listFlag) return ModeChoice::List;
  if (line.runFlag) return ModeChoice::Run;
  if (line.captureFlag) return ModeChoice::Capture;
  return ModeChoice::Usage;
}

int32_t parseInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && isSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Unsigned arithmetic wraps instead of overflowing, so an over-long number is
  // well defined (taken modulo 2^32) rather than undefined.
  uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10u + static_cast<uint32_t>(text[i] - '0');
  }
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

}  // namespace cardbridge
