// cardbridge: moves video and sound between a host program and a video card. One mode
// per run, chosen from the command line; the mode's result is the exit code.
#include <unistd.h>

#include "base/autorelease_pool.h"
#include "base/std_streams.h"
#include "cardbridge/channel.h"
#include "cardbridge/cli.h"
#include "cardbridge/exit_codes.h"
#include "cardbridge/modes.h"
#include "cardbridge/status_texts.h"
#include "decklink/binding.h"

namespace cardbridge {
namespace {

int dispatch(int argc, const char* const* argv) {
  if (argc < 2) return -1;
  const CommandLine line = parseCommandLine(argc, argv);
  switch (chooseMode(line)) {
    case ModeChoice::List:
      // A driver the system would not load is not a missing one: the host can fix it.
      if (cardApiState() == CardApi::Refused) {
        printStatus(kLoadRefusedStatus);
        return kExitOk;
      }
      return doList();
    case ModeChoice::Run:
      return doRun(line.device, line.modeId, static_cast<uint32_t>(line.channels),
                   line.pictureFd, line.syncFlag);
    case ModeChoice::Capture:
      return doCapture(line.device, line.connection);
    case ModeChoice::Usage:
      break;
  }
  return -1;
}

}  // namespace
}  // namespace cardbridge

int main(int argc, char** argv) {
  // Before anything is opened: a host that started us with a standard stream closed must
  // not find our packets or status lines in a file the card API opens later.
  base::openStandardStreams();
  // The card API hands out runtime objects that expect a pool around everything.
  int result;
  {
    base::AutoreleasePool pool;
    result = cardbridge::dispatch(argc, argv);
  }
  if (result < 0) {
    // The only thing this program writes on standard error, in one write when it fits.
    base::writeWhole(STDERR_FILENO, cardbridge::kUsageLine.data(), cardbridge::kUsageLine.size());
    result = cardbridge::kExitUsage;
  }
  return result;
}
