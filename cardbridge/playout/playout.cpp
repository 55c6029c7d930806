// The --run mode: plays the host's pictures and sound out on one card output, paced by the
// card's own clock. Set-up picks the card and the display mode, opens the output, prerolls
// four black frames and a block of silence and starts playback; the packet loop then feeds
// the shared state until standard input ends; the stop sequence tears the output down.
// The card's callbacks (Player) and the watchdog run beside the main thread.
#include "cardbridge/playout/playout.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "cardbridge/channel.h"
#include "cardbridge/discovery.h"
#include "cardbridge/exit_codes.h"
#include "cardbridge/kept.h"
#include "cardbridge/modes.h"
#include "cardbridge/pipe_size.h"
#include "cardbridge/playout/picture_file.h"
#include "cardbridge/playout/picture_slots.h"
#include "cardbridge/playout/player.h"
#include "cardbridge/playout/playout_input.h"
#include "cardbridge/playout/playout_state.h"
#include "cardbridge/playout/playout_watchdog.h"
#include "cardbridge/playout/sound_sync.h"
#include "cardbridge/status_texts.h"
#include "cardbridge/stop_signals.h"
#include "cardbridge/text.h"

namespace cardbridge {

namespace {

// What a playout keeps until the process ends (kept.h): the card may hold the player, and
// the player uses the card's output adapter, for as long as the driver likes.
struct PlayoutKept {
  std::vector<Dev> devices;
  Player* player = nullptr;
  std::unique_ptr<PictureSlots> slots;
};

// With --sync the line says whether sound is kept in step: only when there is sound.
std::string runningStatus(const Mode& mode, bool audioOn, bool syncAsked) {
  std::string line = "{\"state\":\"running\",\"width\":" + std::to_string(mode.width) +
                     ",\"height\":" + std::to_string(mode.height) +
                     ",\"audio\":" + (audioOn ? "true" : "false");
  if (syncAsked) line += std::string(",\"sync\":") + (audioOn ? "true" : "false");
  return line + "}";
}

}  // namespace

void playOut(Shared& shared) {
  {
    base::MutexLock lock(shared.mu);
    if (!shared.sync) return;
    shared.sync->hostEnded();
    // Silence behind the host's last sound pushes it out through the resampler's delay.
    const std::vector<uint8_t> zeros(
        (SoundResampler::kGroupDelay + 1) * shared.sync->channels() * sizeof(int16_t), 0);
    shared.samples.append(zeros.data(), zeros.size());
  }
  const int64_t giveUpNs = monoNs() + kPlayOutMaxNs;
  for (;;) {
    bool waiting = false;
    int64_t until = 0;
    {
      base::MutexLock lock(shared.mu);
      waiting = !shared.queue.empty() || shared.samples.size() != 0;
      until = shared.sync->playedOutAt();
    }
    const int64_t now = monoNs();
    if (now >= giveUpNs || (!waiting && now >= until)) return;
    // The card's clock is what is waited on; look again within a few milliseconds.
    const int64_t step = waiting ? kPlayOutLookNs : std::min(until - now, kPlayOutLookNs);
    std::this_thread::sleep_for(std::chrono::nanoseconds(step));
  }
}

std::thread startPlayoutWatchdog(Shared& shared) {
  return std::thread([&shared] { runWatchdog(shared); });
}

int doRun(int32_t device, const std::string& modeId, uint32_t channels,
          std::optional<int> pictureFd, bool sync) {
  // Before the card's threads exist, so they start with the stop signals blocked. A
  // second signal while the card holds the stop up ends the run as the watchdog would.
  installStopSignals([] { printLastStatusAndExit(kWentAwayStatus, kExitGone); });
  PlayoutEnv env;
  env.stopFd = stopRequestFd();
  env.lastStatus = printLastStatus;
  env.pictureFd = pictureFd;
  env.sync = sync;
  return playoutWith(findDevices(), device, modeId, channels, env);
}

int playoutWith(std::vector<Dev> found, int32_t device, const std::string& modeId,
                uint32_t channels, const PlayoutEnv& env) {
  Shared& shared = *env.shared;
  PlayoutKept& kept = keptUntilExit<PlayoutKept>();
  std::vector<Dev>& devices = kept.devices;
  devices = std::move(found);
  if (device < 0 || static_cast<size_t>(device) >= devices.size()) {
    env.status(kRunNotConnected);
    return kExitGone;
  }
  Dev& dev = devices[static_cast<size_t>(device)];
  if (!dev.output) {
    env.status(kRunCannotPlayOut);
    return kExitRefused;
  }
  OutIf& output = *dev.output;

  const uint32_t modeCode = modeCodeOf(modeId);
  std::optional<Mode> chosen;
  for (const Mode& mode : modesOf(output)) {
    if (mode.id == modeCode) chosen = mode;  // the last match wins
  }
  if (!chosen) {
    env.status(kRunNoSuchFormat);
    return kExitRefused;
  }
  const Mode mode = *chosen;

  std::shared_ptr<const PictureFile> pictureFile;
  if (env.pictureFd) {
    const uint64_t frameBytes =
        mode.width > 0 && mode.height > 0
            ? static_cast<uint64_t>(mode.width) * static_cast<uint64_t>(mode.height) * 4
            : 0;
    std::string_view refusal;
    pictureFile = PictureFile::open(*env.pictureFd, frameBytes, &refusal);
    if (!pictureFile) {
      env.status(refusal);
      return kExitPictureFile;
    }
  }

  kept.player = new Player(output, mode, channels, shared);
  Player& player = *kept.player;
  // A card that will not call back would only be found out by the watchdog, after the
  // running line: refused here, it is refused as the card's opening.
  if (output.SetScheduledFrameCompletionCallback(&player) != S_OK) {
    env.status(kRunWouldNotOpen);
    return kExitRefused;
  }
  // Sound is optional: a card that will not call back for it, or refuses it, still shows
  // pictures, and the running line says the sound is off.
  if (channels != 0 && output.SetAudioCallback(&player) != S_OK) player.setAudioOn(false);
  if (output.EnableVideoOutput(mode.id) != S_OK) {
    env.status(kRunWouldNotOpen);
    return kExitRefused;
  }
  if (player.audioOn() && output.EnableAudioOutput(channels) != S_OK) player.setAudioOn(false);

  {
    base::MutexLock lock(shared.mu);
    shared.sync.reset();
    if (env.sync && player.audioOn()) {
      shared.sync.emplace(syncNumbersFor(mode.frameDuration, mode.timeScale, kPrerollFrames),
                          channels);
    }
    shared.phase.reset();
    if (shared.sync) {
      shared.phase.emplace(static_cast<double>(mode.frameDuration) * 1e9 /
                           static_cast<double>(mode.timeScale));
    }
    shared.clockReported.store(shared.sync.has_value());
  }

  // Nothing has been read yet, so these are black and silence. A preroll frame the card
  // will not make or take means playback cannot start as it should.
  for (int i = 0; i < kPrerollFrames; ++i) {
    if (!player.scheduleOne()) {
      env.status(kRunWouldNotStart);
      return kExitRefused;
    }
  }
  if (player.audioOn()) {
    output.BeginAudioPreroll();
    player.RenderAudioSamples(true);
    output.EndAudioPreroll();
  }
  {
    base::MutexLock lock(shared.mu);
    if (shared.sync) shared.sync->clockStarts(monoNs());
  }
  if (output.StartScheduledPlayback(mode.timeScale) != S_OK) {
    env.status(kRunWouldNotStart);
    return kExitRefused;
  }
  const bool audioOn = player.audioOn();
  env.status(runningStatus(mode, audioOn, env.sync));

  shared.lastCompletionMs.store(monoMs());
  std::thread watchdog;
  try {
    watchdog = env.startWatchdog(shared);
  } catch (const std::system_error&) {
    // Playout works without it; only a stalled card would go unnoticed.
  }

  if (pictureFile) kept.slots = std::make_unique<PictureSlots>(pictureFile, env.status);
  widenPipe(env.inputFd);
  const StreamEnd end = feedPlayout(env.inputFd, limitsFor(mode, channels, audioOn), shared,
                                    monoNs, kept.slots.get(), env.stopFd);
  // The host is done: with --sync the clip's end is played before the card stops (a broken
  // stream stops at once).
  stopWaitsOnCard(true);
  if (end != StreamEnd::Broken) playOut(shared);
  stopWaitsOnCard(false);

  stopPlayout(shared);
  if (watchdog.joinable()) watchdog.join();
  stopWaitsOnCard(true);
  output.StopScheduledPlayback();
  output.DisableVideoOutput();
  if (player.audioOn()) output.DisableAudioOutput();
  output.SetScheduledFrameCompletionCallback(nullptr);
  output.SetAudioCallback(nullptr);
  stopWaitsOnCard(false);
  if (kept.slots) kept.slots->stop();
  // The last line: a slot the card lets go of from here on gets no line after it.
  (env.lastStatus ? env.lastStatus : env.status)(kStoppedStatus);
  return kExitOk;
}

}  // namespace cardbridge
