// tvsender: plays a live stream address and sends it to an Apple TV over AirPlay.
//   tvsender URL [OWNER-PID [UNUSED [ANCHOR-FILE]]]
#include "tvsender/entry.h"
#include "tvsender/platform/process_info.h"
#include "base/std_streams.h"

int main(int argc, char** argv) {
  // Before anything is opened: with standard output closed, a file opened later (the
  // stand-in's journal, say) would take its number and receive the status lines.
  base::openStandardStreams();
  return tvsender::runEntry(tvsender::platform::defaultPlatform(),
                           tvsender::platform::processArguments(argc, argv));
}
