#include "cardbridge/capture/capture_watchdog.h"

#include <unistd.h>

#include <system_error>
#include <thread>

#include "cardbridge/capture/heartbeat.h"
#include "cardbridge/channel.h"
#include "cardbridge/exit_codes.h"
#include "cardbridge/mono_clock.h"
#include "cardbridge/status_texts.h"
#include "cardbridge/watchdog_allowance.h"

namespace cardbridge {

void captureWatchdog() {
  WatchdogAllowance allowance;
  for (;;) {
    const int64_t sleptAt = monoNs();
    std::this_thread::sleep_for(std::chrono::nanoseconds(kCaptureWatchdogTickNs));
    const int64_t now = monoNs();
    // A process that was frozen judges the card only from its resume on.
    allowance.woke(sleptAt, kCaptureWatchdogTickNs, now);
    // A callback that is still handing a packet to a slow host is held up by the host, not
    // by the card: each step of the write that the host takes counts as life.
    allowance.restartAt(packetProgressNs());
    const int64_t last = allowance.silentSince(capLast.load());
    if (captureStalled(last, now)) {
      // A capture that is stopping as the host asked says so itself, and ends the process.
      if (!claimCaptureEnd()) return;
      // At once: the input may be wedged in a driver call that a clean stop would wait on.
      // The process ends still holding the packet lock, so no packet follows the error.
      sendLastStatusAndExit(kWentAwayStatus, kExitGone);
    }
  }
}

bool startCaptureWatchdog() {
  try {
    std::thread(captureWatchdog).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace cardbridge
