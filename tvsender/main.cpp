// tvsender: plays a live stream address and sends it to an Apple TV over AirPlay.
//   tvsender URL [OWNER-PID [UNUSED [ANCHOR-FILE]]]
#include "tvsender/entry.h"
#include "tvsender/platform/process_info.h"

int main(int argc, char** argv) {
  return tvsender::runEntry(platform::defaultPlatform(), platform::processArguments(argc, argv));
}
