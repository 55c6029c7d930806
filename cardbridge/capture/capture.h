// The --capture mode over a device list and surroundings that tests can replace: where
// packets go, the clock, the descriptor whose end of file stops the capture, and how the
// watchdog starts. doCapture (modes.h) runs it over the real cards, standard input and
// standard output.
//
// Promises: every report is a Status packet; nothing else is written. The exit code and
// the order of the driver calls are those of the capture mode: SetCallback, EnableVideoInput
// ('Hp30', format detection), EnableAudioInput(2), StartStreams, then after the stop
// request (the end of stopFd, or stopSignalFd readable) StopStreams, DisableVideoInput,
// DisableAudioInput, SetCallback(none), then "stopped", the last packet. The device
// list, the input adapter and the callback object are kept until the process ends, since the
// driver may still hold the callback.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cardbridge/capture/capture_callback.h"
#include "cardbridge/capture/capture_watchdog.h"
#include "cardbridge/discovery.h"
#include "cardbridge/status_texts.h"

namespace cardbridge {

struct CaptureEnv {
  CaptureIo io = CaptureIo::standard();
  int stopFd = STDIN_FILENO;  // read and thrown away until end of file
  int stopSignalFd = -1;      // readable once the host asked to stop by signal; -1 none
  // Starts and detaches the watchdog; false when the system refuses a thread (the capture
  // then runs unwatched: the host can still stop it).
  std::function<bool()> startWatchdog = startCaptureWatchdog;
};

// The input connection a --connection name selects: "sdi" 1, "hdmi" 2, anything else none
// (the card keeps its connection). Byte for byte, case-sensitive.
std::optional<int64_t> connectionValue(const std::string& name);

int captureWith(std::vector<Dev> devices, int32_t device, const std::string& connection,
                const CaptureEnv& env);

}  // namespace cardbridge
