// The --capture mode: opens a card's input (1080p30 first, then following the detected
// format), lets Capture turn what arrives into packets, and stops when the host closes
// standard input.
#include "cardbridge/capture/capture.h"

#include <chrono>
#include <memory>
#include <thread>

#include "cardbridge/adapters.h"
#include "cardbridge/capture/heartbeat.h"
#include "cardbridge/exit_codes.h"
#include "cardbridge/kept.h"
#include "cardbridge/modes.h"
#include "cardbridge/packet_reader.h"
#include "cardbridge/pipe_size.h"
#include "cardbridge/stop_signals.h"
#include "cardbridge/channel.h"
#include "cardbridge/status_texts.h"
#include "decklink/newest_revision.h"

namespace cardbridge {

namespace {

// What a capture keeps until the process ends (kept.h).
struct CaptureKept {
  std::vector<Dev> devices;
  std::unique_ptr<InIf> input;
  Capture* capture = nullptr;
};

// Sets the card's video input connection through whichever configuration revision it
// offers. Neither offered, or a refused value: the card keeps its connection, silently.
void setConnection(IDeckLink* card, int64_t value) {
  withNewestRevision<IDeckLinkConfiguration, IDeckLinkConfiguration_v15_3_1>(
      card, IID_IDeckLinkConfiguration, IID_IDeckLinkConfiguration_v15_3_1,
      [&](auto configuration) {
        configuration->SetInt(bmdDeckLinkConfigVideoInputConnection, value);
      });
}

}  // namespace

std::optional<int64_t> connectionValue(const std::string& name) {
  if (name == "sdi") return bmdVideoConnectionSDI;
  if (name == "hdmi") return bmdVideoConnectionHDMI;
  return std::nullopt;
}

int captureWith(std::vector<Dev> devices, int32_t device, const std::string& connection,
                const CaptureEnv& env) {
  CaptureKept& kept = keptUntilExit<CaptureKept>();
  kept.devices = std::move(devices);
  if (device < 0 || static_cast<size_t>(device) >= kept.devices.size() ||
      !kept.devices[static_cast<size_t>(device)].hasInput) {
    env.io.status(kCaptureNotConnected);
    return kExitGone;
  }
  IDeckLink* card = kept.devices[static_cast<size_t>(device)].deckLink.get();
  kept.input = makeInput(card);
  if (!kept.input) {
    env.io.status(kCaptureCannot);
    return kExitRefused;
  }
  InIf& input = *kept.input;
  if (const auto value = connectionValue(connection)) setConnection(card, *value);

  kept.capture = new Capture(input, env.io.now(), env.io);
  // An input that will not call back would only be found out by the watchdog, after the
  // running packet: refused here, it is refused as the input's opening.
  if (input.SetCallback(kept.capture) != S_OK) {
    env.io.status(kCaptureWouldNotOpen);
    return kExitRefused;
  }
  if (input.EnableVideoInput(bmdModeHD1080p30, bmdVideoInputEnableFormatDetection) != S_OK) {
    env.io.status(kCaptureWouldNotOpen);
    return kExitRefused;
  }
  if (input.EnableAudioInput(2) != S_OK) env.io.status(kCaptureNoSound);
  if (input.StartStreams() != S_OK) {
    env.io.status(kCaptureWouldNotStart);
    return kExitRefused;
  }
  env.io.status(kCaptureRunning);

  capLast.store(env.io.now());
  resetCaptureEnd();
  env.startWatchdog();

  // Standard input carries nothing in this mode; its end is the stop request.
  discardUntilEnd(env.stopFd, env.stopSignalFd);

  // No frame is due once the streams stop: the stop's own calls get the watchdog's three
  // seconds, so a card that was slow just before the stop is not reported gone, while a
  // stop that hangs in the driver still ends the process.
  capLast.store(env.io.now());
  stopWaitsOnCard(true);
  input.StopStreams();
  input.DisableVideoInput();
  input.DisableAudioInput();
  input.SetCallback(nullptr);
  stopWaitsOnCard(false);
  if (!claimCaptureEnd()) {
    // The watchdog got there first: its error is on the way, and it ends the process.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  // The last packet: a frame callback the driver still makes sends nothing after it.
  env.io.lastStatus(kStoppedStatus);
  return kExitOk;
}

int doCapture(int32_t device, const std::string& connection) {
  // Pictures are several megabytes each; a wider pipe lets the host take them in fewer,
  // larger reads.
  widenPipe(STDOUT_FILENO);
  // Before the card's threads exist, so they start with the stop signals blocked. A
  // second signal while the card holds the stop up ends the capture as the watchdog would.
  installStopSignals([] { sendLastStatusAndExit(kWentAwayStatus, kExitGone); });
  CaptureEnv env;
  env.stopSignalFd = stopRequestFd();
  return captureWith(findDevices(), device, connection, env);
}

}  // namespace cardbridge
