// The --capture mode over a device list and surroundings that tests can replace: where
// packets go, the clock, the descriptor whose end of file stops the capture, and how the
// watchdog starts. doCapture (modes.h) runs it over the real cards, standard input and
// standard output.
//
// Promises: every report is a Status packet; nothing else is written. The exit code and
// the order of the driver calls are those of the capture mode: SetCallback, EnableVideoInput
// ('Hp30', format detection), EnableAudioInput(2), StartStreams, then after the stop
// request StopStreams, DisableVideoInput, DisableAudioInput, SetCallback(none). The device
// list, the input adapter and the callback object are kept until the process ends, since the
// driver may still hold the callback.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cardbridge/capture_callback.h"
#include "cardbridge/capture_watchdog.h"
#include "cardbridge/discovery.h"

struct CaptureEnv {
  CaptureIo io = CaptureIo::standard();
  int stopFd = STDIN_FILENO;  // read and thrown away until end of file
  // Starts and detaches the watchdog; false when the system refuses a thread (the capture
  // then runs unwatched: the host can still stop it).
  std::function<bool()> startWatchdog = startCaptureWatchdog;
};

// The input connection a --connection name selects: "sdi" 1, "hdmi" 2, anything else none
// (the card keeps its connection). Byte for byte, case-sensitive.
std::optional<int64_t> connectionValue(const std::string& name);

int captureWith(std::vector<Dev> devices, int32_t device, const std::string& connection,
                const CaptureEnv& env);

inline constexpr const char* kCaptureNotConnected =
    "{\"state\":\"error\",\"error\":\"That device is not connected or cannot capture.\"}";
inline constexpr const char* kCaptureCannot =
    "{\"state\":\"error\",\"error\":\"That device cannot capture.\"}";
inline constexpr const char* kCaptureWouldNotOpen =
    "{\"state\":\"error\",\"error\":\"The input would not open. Is another app using it?\"}";
inline constexpr const char* kCaptureNoSound = "{\"warning\":\"no sound input\"}";
inline constexpr const char* kCaptureWouldNotStart =
    "{\"state\":\"error\",\"error\":\"The input would not start.\"}";
inline constexpr const char* kCaptureRunning = "{\"state\":\"running\"}";
inline constexpr const char* kCaptureStopped = "{\"state\":\"stopped\"}";
