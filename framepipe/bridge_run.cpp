#include "framepipe/bridge_run.h"

#include <signal.h>
#include <unistd.h>

#include <memory>
#include <system_error>

#include "host/child_command.h"
#include "framepipe/exit_codes.h"
#include "framepipe/pack.h"
#include "host/packet_output.h"
#include "host/shared_pictures.h"
#include "host/slot_file.h"
#include "host/status_relay.h"

namespace framepipe {

BridgeRunEnd packThroughBridge(const PackOptions& options, int videoFd, int audioFd,
                               int statusOut, host::Pacer& pacer, host::ClockMailbox* clock) {
  const uint64_t frameBytes = uint64_t{options.width} * options.height * 4;
  std::string error;
  const auto file = host::SlotFile::create(frameBytes, options.slots, &error);
  if (!file) return {kExitFailed, error};

  // A host that ignores SIGCHLD would have the child reaped before it could be waited for.
  ::signal(SIGCHLD, SIG_DFL);
  std::vector<std::string> args = options.command;
  args.push_back("--picture-fd");
  args.push_back(std::to_string(file->fd()));
  const auto child = host::startChild(args, file->fd(), &error);
  if (!child) return {kExitFailed, error};
  const std::string& name = options.command.front();

  std::unique_ptr<host::StatusRelay> relay;
  try {
    relay = std::make_unique<host::StatusRelay>(child->output, statusOut, clock);
  } catch (const std::system_error& e) {
    // Without a reader of its lines the bridge could block: stop it.
    ::close(child->input);
    ::kill(child->pid, SIGTERM);
    host::waitChild(child->pid);
    return {kExitFailed, std::string("cannot read the bridge's status lines: ") + e.what()};
  }

  PackResult result;
  {
    host::PacketOutput out(child->input, false);
    host::SharedPictures pictures(*file, frameBytes, *relay, out);
    result = packWithStore(options, pictures, out, videoFd, audioFd, pacer);
  }
  // The end of its input tells the bridge to stop; then its last lines and its exit.
  ::close(child->input);
  relay->finish();
  const host::ChildEnd end = host::waitChild(child->pid);

  if (!result.ok && result.outputFailed) {
    // The bridge's own lines, passed on above, say why it went.
    return {end.status != 0 ? end.status : kExitFailed,
            name + " ended before the whole stream was sent (" + end.how + "; " +
                result.message + ")"};
  }
  if (!result.ok) return {kExitFailed, result.message};
  if (const std::string failed = relay->copyError(); !failed.empty()) {
    return {kExitFailed, "cannot write the status lines: " + failed};
  }
  return {end.status, ""};
}

}  // namespace framepipe
