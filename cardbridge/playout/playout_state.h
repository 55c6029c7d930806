// Shared and its one instance G: the playout state that the packet loop (main thread),
// the card's callback threads (Player) and the watchdog have in common.
//
// Promises: `mu` guards `frame`, `hasFrame`, `frameTime`, `samples` and `sync`, and is held only for
// memory work (a picture hand-over, a sound append or trim, a sound copy out, letting go of a
// picture), never across a read of standard input, a status write or a card call. A picture
// is never changed once stored (picture.h): a card frame takes a reference to it under the
// lock and shows it for as long as the card holds the frame. Whoever takes a reference to
// the picture gives it back under the lock, so the packet loop can tell, under the lock,
// when a replaced picture is free to be read into again. The fields `mu` guards say so
// (GUARDED_BY), and the functions that take it say they must not be called with it held
// (EXCLUDES: the packet loop, the player's callbacks, the watchdog, letGo), so clang's
// thread-safety analysis (scripts/check-thread-safety) checks both.
// `dropped`, `stop`, `lastCompletionMs` and the clock line's figures are atomics that need
// no lock. G exists before
// main runs and is never destroyed: the card may still call back on its own threads while
// the process exits.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "base/mutex.h"
#include "cardbridge/mono_clock.h"
#include "cardbridge/playout/picture.h"
#include "cardbridge/playout/picture_phase.h"
#include "cardbridge/playout/picture_queue.h"
#include "cardbridge/playout/sound_queue.h"
#include "cardbridge/playout/sound_sync.h"

namespace cardbridge {

struct Shared {
  base::Mutex mu;
  Picture frame GUARDED_BY(mu);                 // latest accepted picture; none until the first
  bool hasFrame GUARDED_BY(mu) = false;         // a picture has been stored; never reset
  int64_t frameTime GUARDED_BY(mu) = monoNs();  // when `frame` was stored, monotonic ns
  SoundQueue samples GUARDED_BY(mu);            // sound waiting for the card, oldest first
  // --sync with sound on: keeps `samples` in step; set before playback.
  std::optional<SoundSync> sync GUARDED_BY(mu);
  // With `sync`: pictures wait here for a frame each (picture_queue.h), and `frame` is the
  // one the card shows, taken from here by the player; `frameTime` stays the newest store.
  PictureQueue queue GUARDED_BY(mu);
  std::optional<PicturePhase> phase GUARDED_BY(mu);  // set with `sync`

  std::atomic<uint64_t> dropped{0};          // completions reported late or dropped
  std::atomic<bool> stop{false};             // set once, when playout begins to stop
  // Wakes the watchdog from its tick when `stop` is set (stopPlayout), so the stop sequence
  // does not wait out the tick. Taken only around that wait and that notice.
  base::Mutex stopMu;
  base::CondVar stopWake;
  std::atomic<int64_t> lastCompletionMs{0};  // monotonic ms of the latest frame completion

  // --sync with sound on: the card's clock as the player last measured it, for the
  // watchdog's clock line (clock_line.h). The player stores, the watchdog loads.
  std::atomic<bool> clockReported{false};      // set once, before playback, with --sync
  std::atomic<bool> clockSettled{false};
  std::atomic<int64_t> clockPpmTenths{0};
  std::atomic<int> clockReference{0};          // a Reference
  std::atomic<int64_t> silenceFrames{0};       // SoundSync's counts
  std::atomic<int64_t> cutFrames{0};
  std::atomic<uint64_t> unshownPictures{0};   // pictures the queue dropped unshown
};

extern Shared& G;

// Sets `shared.stop` and wakes the watchdog.
inline void stopPlayout(Shared& shared) EXCLUDES(shared.stopMu) {
  base::MutexLock lock(shared.stopMu);
  shared.stop.store(true);
  shared.stopWake.notifyAll();
}

}  // namespace cardbridge
