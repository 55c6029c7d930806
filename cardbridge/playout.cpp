// The --run mode. For now it chooses the card and the display mode, with the host's
// errors for each, and stops there: the card is not opened yet.
#include <string>
#include <vector>

#include "cardbridge/channel.h"
#include "cardbridge/cli.h"
#include "cardbridge/discovery.h"
#include "cardbridge/exit_codes.h"
#include "cardbridge/modes.h"

int doRun(int32_t device, const std::string& modeId, uint32_t /*channels*/) {
  std::vector<Dev> devices = findDevices();
  if (device < 0 || static_cast<size_t>(device) >= devices.size()) {
    printStatus("{\"state\":\"error\",\"error\":\"That device is not connected.\"}");
    return kExitGone;
  }
  Dev& dev = devices[static_cast<size_t>(device)];
  if (!dev.output) {
    printStatus("{\"state\":\"error\",\"error\":\"This device cannot play out.\"}");
    return kExitRefused;
  }
  const uint32_t modeCode = modeCodeOf(modeId);
  bool offered = false;
  for (const Mode& mode : modesOf(*dev.output)) offered = offered || mode.id == modeCode;
  if (!offered) {
    printStatus("{\"state\":\"error\",\"error\":\"This device cannot play that format.\"}");
    return kExitRefused;
  }
  printStatus("{\"state\":\"error\",\"error\":\"Playout is not available in this build.\"}");
  return kExitRefused;
}
