// The --run mode: plays the host's pictures and sound out on one card output, paced by the
// card's own clock. Set-up picks the card and the display mode, opens the output, prerolls
// four black frames and a block of silence and starts playback; the packet loop then feeds
// the shared state until standard input ends; the stop sequence tears the output down.
// The card's callbacks (Player) and the watchdog run beside the main thread.
#include <unistd.h>

#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cardbridge/channel.h"
#include "cardbridge/cli.h"
#include "cardbridge/discovery.h"
#include "cardbridge/exit_codes.h"
#include "cardbridge/modes.h"
#include "cardbridge/player.h"
#include "cardbridge/playout_input.h"
#include "cardbridge/playout_state.h"
#include "cardbridge/playout_watchdog.h"
#include "cardbridge/stdin_pipe.h"

namespace {

constexpr const char* kNotConnected =
    "{\"state\":\"error\",\"error\":\"That device is not connected.\"}";
constexpr const char* kCannotPlayOut =
    "{\"state\":\"error\",\"error\":\"This device cannot play out.\"}";
constexpr const char* kNoSuchFormat =
    "{\"state\":\"error\",\"error\":\"This device cannot play that format.\"}";
constexpr const char* kWouldNotOpen =
    "{\"state\":\"error\",\"error\":\"The device would not open. Is another app using it?\"}";
constexpr const char* kWouldNotStart =
    "{\"state\":\"error\",\"error\":\"The device would not start playing.\"}";
constexpr const char* kStopped = "{\"state\":\"stopped\"}";

// The cards and the player are kept until the process ends: the card may hold the player,
// and the player uses the card's output adapter, for as long as the driver likes. They
// hang off a function-local static that is never destroyed, so they stay reachable (a
// leak checker does not count them) however the build optimises.
struct Kept {
  std::vector<Dev> devices;
  Player* player = nullptr;
};

Kept& kept() {
  static Kept* const kept = new Kept;
  return *kept;
}

std::string runningStatus(const Mode& mode, bool audioOn) {
  return "{\"state\":\"running\",\"width\":" + std::to_string(mode.width) +
         ",\"height\":" + std::to_string(mode.height) +
         ",\"audio\":" + (audioOn ? "true" : "false") + "}";
}

}  // namespace

int doRun(int32_t device, const std::string& modeId, uint32_t channels) {
  std::vector<Dev>& devices = kept().devices;
  devices = findDevices();
  if (device < 0 || static_cast<size_t>(device) >= devices.size()) {
    printStatus(kNotConnected);
    return kExitGone;
  }
  Dev& dev = devices[static_cast<size_t>(device)];
  if (!dev.output) {
    printStatus(kCannotPlayOut);
    return kExitRefused;
  }
  OutIf& output = *dev.output;

  const uint32_t modeCode = modeCodeOf(modeId);
  std::optional<Mode> chosen;
  for (const Mode& mode : modesOf(output)) {
    if (mode.id == modeCode) chosen = mode;  // the last match wins
  }
  if (!chosen) {
    printStatus(kNoSuchFormat);
    return kExitRefused;
  }
  const Mode mode = *chosen;

  kept().player = new Player(output, mode, channels);
  Player& player = *kept().player;
  output.SetScheduledFrameCompletionCallback(&player);
  if (channels != 0) output.SetAudioCallback(&player);
  if (output.EnableVideoOutput(mode.id) != S_OK) {
    printStatus(kWouldNotOpen);
    return kExitRefused;
  }
  // Sound is optional: a card that refuses it still shows pictures.
  if (channels != 0 && output.EnableAudioOutput(channels) != S_OK) player.setAudioOn(false);

  // Nothing has been read yet, so these are black and silence.
  for (int i = 0; i < kPrerollFrames; ++i) player.scheduleOne();
  if (player.audioOn()) {
    output.BeginAudioPreroll();
    player.RenderAudioSamples(true);
    output.EndAudioPreroll();
  }
  if (output.StartScheduledPlayback(mode.timeScale) != S_OK) {
    printStatus(kWouldNotStart);
    return kExitRefused;
  }
  const bool audioOn = player.audioOn();
  printStatus(runningStatus(mode, audioOn));

  G.lastCompletionMs.store(monoMs());
  std::thread watchdog;
  try {
    watchdog = std::thread([] { runWatchdog(G); });
  } catch (const std::system_error&) {
    // Playout works without it; only a stalled card would go unnoticed.
  }

  widenPipe(STDIN_FILENO);
  feedPlayout(STDIN_FILENO, limitsFor(mode, channels, audioOn));

  G.stop.store(true);
  if (watchdog.joinable()) watchdog.join();
  output.StopScheduledPlayback();
  output.DisableVideoOutput();
  if (player.audioOn()) output.DisableAudioOutput();
  output.SetScheduledFrameCompletionCallback(nullptr);
  output.SetAudioCallback(nullptr);
  printStatus(kStopped);
  return kExitOk;
}
