// lipsync: measures how far the sound is from the pictures through the cards. `make`
// plays flashes with clicks into cardbridge --run; `measure` finds them in what
// cardbridge --capture takes in and reports the offset of each pair and a summary.
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "host/clock_lines_file.h"
#include "host/clock_pacer.h"
#include "host/fd_io.h"
#include "host/pacer.h"
#include "lipsync/make.h"
#include "lipsync/measure.h"
#include "lipsync/options.h"
#include "base/std_streams.h"

namespace lipsync {

namespace {

enum ExitCode : int { kExitDone = 0, kExitFailed = 1, kExitUsage = 2 };

void say(std::string_view text) {
  std::string ignored;
  host::writeAll(STDERR_FILENO, text.data(), text.size(), &ignored);
}

int run(int argc, char** argv) {
  // Before anything is opened: with standard output closed, the results must not land in
  // a file opened later.
  base::openStandardStreams();
  const CommandLine command = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (command.kind) {
    case CommandLine::Kind::Usage:
      say("lipsync: " + command.problem + "\n");
      say(usageText());
      return kExitUsage;
    case CommandLine::Kind::Make: {
      ::signal(SIGPIPE, SIG_IGN);  // a reader that goes away is reported, not fatal
      host::RealtimePacer own;
      std::optional<host::ClockLinesFile> clockLines;
      if (!command.clockLines.empty()) clockLines.emplace(command.clockLines);
      host::ClockPacer following(clockLines ? &*clockLines : nullptr);
      host::Pacer& pacer = clockLines ? static_cast<host::Pacer&>(following) : own;
      const MakeResult r = makeStream(command.make, STDOUT_FILENO, pacer);
      say("lipsync make: pictures " + std::to_string(r.pictures) + ", flashes " +
          std::to_string(r.flashes) + (clockLines ? ", " + following.followedText() : "") +
          (r.ok ? "" : ", stopped: " + r.message) + "\n");
      return r.ok ? kExitDone : kExitFailed;
    }
    case CommandLine::Kind::Measure: {
      ::signal(SIGPIPE, SIG_IGN);
      const MeasureResult r = measureStream(command.measure, STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO);
      if (!r.ok) say("lipsync measure: " + r.message + "\n");
      return r.ok ? kExitDone : kExitFailed;
    }
  }
  return kExitUsage;
}

}  // namespace

}  // namespace lipsync

int main(int argc, char** argv) { return lipsync::run(argc, argv); }
