// The --capture mode. For now it chooses the card and checks that it can capture, with
// the host's errors for each, and stops there: the input is not opened yet.
#include <string>
#include <vector>

#include "cardbridge/adapters.h"
#include "cardbridge/channel.h"
#include "cardbridge/discovery.h"
#include "cardbridge/exit_codes.h"
#include "cardbridge/modes.h"

int doCapture(int32_t device, const std::string& /*connection*/) {
  std::vector<Dev> devices = findDevices();
  if (device < 0 || static_cast<size_t>(device) >= devices.size() ||
      !devices[static_cast<size_t>(device)].hasInput) {
    sendStatus(
        "{\"state\":\"error\",\"error\":\"That device is not connected or cannot capture.\"}");
    return kExitGone;
  }
  if (!makeInput(devices[static_cast<size_t>(device)].deckLink.get())) {
    sendStatus("{\"state\":\"error\",\"error\":\"That device cannot capture.\"}");
    return kExitRefused;
  }
  sendStatus("{\"state\":\"error\",\"error\":\"Capture is not available in this build.\"}");
  return kExitRefused;
}
