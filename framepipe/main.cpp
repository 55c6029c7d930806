// framepipe: packs raw media into cardbridge's packet stream and unpacks its capture
// stream. The entry parses the command line, opens the inputs and hands over to the
// packer or the unpacker; every failure ends as one line on standard error.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "base/std_streams.h"
#include "framepipe/bridge_run.h"
#include "host/clock_pacer.h"
#include "framepipe/exit_codes.h"
#include "host/fd_io.h"
#include "framepipe/options.h"
#include "framepipe/pack.h"
#include "framepipe/unpack.h"

namespace framepipe {

namespace {

void say(std::string_view text) {
  std::string ignored;
  host::writeAll(STDERR_FILENO, text.data(), text.size(), &ignored);
}

int failed(const std::string& message) {
  say("framepipe: " + message + "\n");
  return kExitFailed;
}

// "-" is standard input. Returns -1 with `error` set when the file cannot be opened.
int openInput(const std::string& path, std::string* error) {
  if (path == "-") return STDIN_FILENO;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) *error = "cannot open " + path + ": " + host::errnoText(errno);
  return fd;
}

int pack(const PackOptions& options) {
  std::string error;
  const int video = openInput(options.videoPath, &error);
  if (video < 0) return failed(error);
  int audio = -1;
  if (!options.audioPath.empty()) {
    audio = openInput(options.audioPath, &error);
    if (audio < 0) return failed(error);
  }
  host::RealtimePacer realtime;
  host::NoPacer asFast;
  host::ClockMailbox clock;
  host::ClockPacer following(&clock);
  host::Pacer& pacer = options.followClock ? static_cast<host::Pacer&>(following)
                 : options.realtime  ? static_cast<host::Pacer&>(realtime)
                                     : asFast;
  if (options.slots > 0) {
    const BridgeRunEnd end = packThroughBridge(options, video, audio, STDOUT_FILENO, pacer,
                                               options.followClock ? &clock : nullptr);
    if (!end.message.empty()) say("framepipe: " + end.message + "\n");
    return end.exitStatus;
  }
  const PackResult result = packStream(options, video, audio, STDOUT_FILENO, pacer);
  return result.ok ? kExitDone : failed(result.message);
}

int unpack(const UnpackOptions& options) {
  std::string error;
  const int in = openInput(options.inputPath, &error);
  if (in < 0) return failed(error);
  const UnpackResult result = unpackStream(options, in, STDERR_FILENO);
  return result.ok ? kExitDone : failed(result.message);
}

}  // namespace

// The whole program; main only calls it.
int run(int argc, char** argv) {
  // Before anything is opened: with a standard stream closed, a file opened later would
  // take its number and receive what was meant for the stream.
  base::openStandardStreams();
  // A reader that goes away is reported as a write error, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);

  const CommandLine line = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (line.kind) {
    case CommandLine::Kind::Help: {
      const auto help = helpText();
      std::string ignored;
      return host::writeAll(STDOUT_FILENO, help.data(), help.size(), &ignored) ? kExitDone
                                                                         : kExitFailed;
    }
    case CommandLine::Kind::Pack: return pack(line.pack);
    case CommandLine::Kind::Unpack: return unpack(line.unpack);
    case CommandLine::Kind::Usage: break;
  }
  say("framepipe: " + line.problem + "\n" + std::string(usageText()));
  return kExitUsage;
}

}  // namespace framepipe

int main(int argc, char** argv) { return framepipe::run(argc, argv); }
