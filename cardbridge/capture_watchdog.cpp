#include "cardbridge/capture_watchdog.h"

#include <unistd.h>

#include <system_error>
#include <thread>

#include "cardbridge/channel.h"
#include "cardbridge/exit_codes.h"

std::atomic<int64_t> capLast{0};

void captureWatchdog() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::nanoseconds(kCaptureWatchdogTickNs));
    const int64_t last = capLast.load();
    const int64_t now = steadyNowNs();
    if (captureStalled(last, now)) {
      sendStatus(kWentAwayStatus);
      // At once: the input may be wedged in a driver call that a clean stop would wait on.
      ::_exit(kExitGone);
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
