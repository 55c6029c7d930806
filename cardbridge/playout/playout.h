// The --run mode over a device list and surroundings that tests can replace: where status
// lines go, the descriptor the host's packets come from, the playout state, and how the
// watchdog starts. doRun (modes.h) runs it over the real cards, standard input and standard
// output.
//
// Promises: every report is a status line through `status`; nothing else is written. The
// exit code and the order of the card calls are those of the playout mode: both callbacks
// set, video enabled, sound enabled (a refusal only turns sound off), the preroll frames
// and sound, playback started, the "running" line; then, at the end of the input, the stop
// flag, the watchdog joined, playback stopped, video and sound disabled, both callbacks
// cleared, "stopped" (the last line: nothing follows it). A stop signal (stopFd) ends the
// input as its end does. With `sync`, a clean end of the input (or a stop signal) first
// lets the card play out what it was given (playOut). The device list and the player are kept until the process ends,
// since the card may still hold the player. With a picture file, the file is checked once
// the mode is chosen (a refusal is one status line and exit code 4, before the card is
// touched), its free-slot lines run from "running" up to just before "stopped". With `sync`
// the state's SoundSync is set up before the preroll, and only then.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cardbridge/channel.h"
#include "cardbridge/discovery.h"
#include "cardbridge/playout/playout_state.h"

namespace cardbridge {

// With --sync (a SoundSync in `shared`), once the host's stream has ended cleanly: waits
// until every picture taken and the sound sent with them have played on the card, as its
// clock says (at most kPlayOutMaxNs: the queue, the frames in flight and the sound the card
// holds take well under half a second at 60 pictures a second). Without --sync: returns at
// once. Main thread, before the stop flag is set (the watchdog still watches).
inline constexpr int64_t kPlayOutMaxNs = 1'000'000'000;
inline constexpr int64_t kPlayOutLookNs = 5'000'000;
void playOut(Shared& shared) EXCLUDES(shared.mu);

// Starts the playout watchdog over `shared` (playout_watchdog.h). Throws std::system_error
// when the system refuses a thread.
std::thread startPlayoutWatchdog(Shared& shared);

struct PlayoutEnv {
  std::function<void(std::string_view)> status = printStatus;  // one line each (channel.h)
  // The run's last line ("stopped"), after which no line is written; none: `status`.
  std::function<void(std::string_view)> lastStatus;
  int inputFd = STDIN_FILENO;  // the host's packets, read until the stream ends
  int stopFd = -1;             // readable once the host asked to stop by signal; -1 none
  Shared* shared = &G;         // the state the packet loop, the player and the watchdog share
  // A joinable thread that ends once it sees `shared.stop`, or an empty one for none. A
  // refusal (std::system_error) leaves playout running unwatched.
  std::function<std::thread(Shared&)> startWatchdog = startPlayoutWatchdog;
  // The host's shared picture file (--picture-fd), or none: pictures come on `inputFd` only.
  std::optional<int> pictureFd;
  // --sync: sound kept in step with the pictures (sound_sync.h) when sound is on; the
  // running line then ends with "sync". Without it the playout is as it always was.
  bool sync = false;
};

int playoutWith(std::vector<Dev> devices, int32_t device, const std::string& modeId,
                uint32_t channels, const PlayoutEnv& env);

}  // namespace cardbridge
