// The card's clock as the host sees it: where on the host's monotonic clock the card's
// playback timeline stands, and how fast it runs against the host. A card runs on its own
// oscillator (tens of ppm off the host's, wandering with temperature) or on a genlock
// reference, never on the host's clock, so frame n's place is measured, not computed.
//
// How: readings of the card's scheduled stream time (the playback timeline the frames are
// placed on, in nanoseconds), each paired with the host's clock read just after it, go
// through a ClockFit (clock_fit.h) of kStreamBucketNs buckets over kStreamBuckets of them:
// a reading can only be late, never early, and each bucket keeps its earliest one. A
// driver whose clock calls fail is measured by its frame completions instead (frame k's
// completion is taken as the moment frame k began, which is when the simulated card and the
// hardware we know complete it): those arrive with the card's callback delay, so their fit
// takes kCompletionBuckets of kCompletionBucketNs and is used only once settled.
//
// Promises: until the measurement has settled the card's timeline is the host's from the
// start of playback (startsAt), as a card exactly on the host's clock would be: a fit over a
// short span would guess. Settled once the stream-time fit spans kStreamSettleNs (within
// the first ten seconds), or the completion fit kCompletionSettleNs. Fixed memory, no allocation after construction, no clock of its
// own. Not locked: its owner (SoundSync) is guarded by the playout lock.
#pragma once

#include <cstdint>

#include "cardbridge/playout/clock_fit.h"

namespace cardbridge {

class CardClock {
 public:
  static constexpr int64_t kStreamBucketNs = 250'000'000;
  static constexpr size_t kStreamBuckets = 40;               // ten seconds
  static constexpr int64_t kStreamSettleNs = 4'000'000'000;
  static constexpr int64_t kCompletionBucketNs = 1'000'000'000;
  static constexpr size_t kCompletionBuckets = 60;           // a minute
  static constexpr int64_t kCompletionSettleNs = 20'000'000'000;

  // `periodNs`: one frame of the display mode on the card's timeline.
  explicit CardClock(double periodNs);

  // Playback started at `hostNs`: timeline 0 is then.
  void startsAt(int64_t hostNs) { startNs_ = hostNs; }
  // The card said its timeline stood at `cardNs` just before the host's clock read `hostNs`.
  void streamTime(int64_t cardNs, int64_t hostNs);
  // A frame completed at `hostNs` (counted from the first completion, frame 0).
  void completion(int64_t hostNs);

  bool settled() const;
  // Whether the completions measure the card (no stream time came).
  bool byCompletions() const { return stream_.buckets() == 0; }
  // Card nanoseconds per host nanosecond, and the same as parts per million off 1.
  double rate() const;
  double ppm() const { return (rate() - 1.0) * 1e6; }
  // The host's clock when the card's timeline reaches `cardNs`, and the other way round.
  int64_t hostNsAt(double cardNs) const;
  double cardNsAt(int64_t hostNs) const;

 private:
  const ClockFit* fit() const;  // the fit in use, or none

  const double periodNs_;
  int64_t startNs_ = 0;
  ClockFit stream_;       // x: card ns, y: host ns
  ClockFit completions_;  // likewise, from completions
  int64_t completed_ = 0;
};

}  // namespace cardbridge
