// Sound kept in step with the picture (--run --sync). SoundSync plays each picture's sound
// when the card shows that picture, on the card's own clock, and puts back in step sound
// that a late or an early host moved away.
//
// How: each picture's sound is marked (the first sound packet after a picture; every sound
// packet while no picture has come for a second). When the player fills the first frame
// with a picture, the time that frame shows is known: the card's clock started at a known
// time and the frame's place on it is fixed (or, when the frame comes after its place
// began, the next place). When a mark's sound goes to the card, the time it will play is
// known too: now, plus the block the card is playing and the sound it holds, plus what goes
// ahead of it in this request. The mark's offset is the difference of the two, less half a
// period: the sound starts in the middle of its picture's first frame, so whoever samples
// the picture anywhere in that frame is at most half a period from the sound. (A mark
// without a picture, or whose picture was not shown within a second, is held against its
// own arrival plus the picture's path instead.) Then:
//   - the start waits for the newest mark whose picture's frame was filled in time for its
//     place (or a second), and sets its offset right exactly: silence ahead of it, or a cut
//     when the host sent more than the path at once (older pictures of such a burst are
//     never shown);
//   - later, when the median of the latest offsets is beyond the band, the queue's head is
//     cut (a cross-fade over the cut, at most two picture periods per card request) or gets
//     that much silence ahead of it (as much per request);
//   - the card is kept holding the picture's path (the frames in flight and half a period)
//     from the queue, never more; only when the queue runs dry does silence keep the card
//     from running out (the low-water mark), and the latency that silence adds is cut again
//     once the host's late sound has arrived.
// A host that keeps pace never leaves the band, so its sound is played as sent.
//
// On the card's clock: the frames' places and the sound's play times are measured on the
// card's own clock (card_clock.h), which runs off the host's. A host that paces itself by
// its own clock sends 48,000 sample frames a second of the host's clock while the card
// plays 48,000 of its own: the difference would pile up (or drain) the queue and walk the
// sound off its pictures, a frame every few minutes at 50 ppm. So the host's sound is
// resampled (sound_resampler.h) by the ratio of the two rates: the card's, measured, over
// the host's sound rate, measured from the packets' arrivals (a ClockFit over
// kHostBuckets of kHostBucketFrames), trimmed by the sound's path against its arrival
// (pathAtStart_, then the pictures' own paths) so that what the measurements miss is pulled
// back gently (at most kTrimMax, over kTrimSeconds) instead of being cut or padded. Where
// the two rates agree the ratio is exactly 1 and the resampler passes the sound through bit
// for bit (only delayed by its group delay): a card on the host's clock, or a host that
// follows the card's clock line, hears its sound as sent, and what little the rates still
// differ by (up to twice kAgree, 36 ms an hour) is left to the cut and the silence. The cut
// and the silence stay for what a resampler must not absorb: a stall, a host that skipped
// sound or ran far ahead.
//
// Promises: every decision is taken from the counts and times handed in; nothing here
// calls the card, allocates after construction (except the block handed back, which the
// caller owns) or blocks. Whole sample frames only: the queue's head is kept on a frame
// boundary. Memory is fixed: marks, offsets waiting for their picture and shown pictures
// are kept in small rings, the newest winning. Not locked: the owner (Shared) guards it
// with the sound queue.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cardbridge/playout/card_clock.h"
#include "cardbridge/playout/clock_fit.h"
#include "cardbridge/playout/sound_queue.h"
#include "cardbridge/playout/sound_resampler.h"

namespace cardbridge {

inline constexpr int64_t kSoundRate = 48000;  // sample frames a second

// The numbers of one display mode, in sample frames.
struct SyncNumbers {
  int64_t frameDuration = 0, timeScale = 0;  // the mode's rate, as the card gives it
  int64_t period = 0;    // one picture period
  int64_t target = 0;    // the picture's path: the frames in flight and half a period
  int64_t lowWater = 0;  // the least the card is left holding: half the target
  int64_t band = 0;      // how far the median may stray: a quarter period, at least 5 ms
  int64_t step = 0;      // the most one correction moves once running: two periods
  int64_t fade = 0;      // the cross-fade over a cut: 2 ms
  // Sound the card is playing when it asks, beyond what it says it holds: it asks right
  // after taking a 10 ms block to play (the simulated card does; a card that takes other
  // blocks would want its own figure here).
  int64_t playing = 0;
};

// `framesInFlight` is how many frames the player keeps scheduled ahead of the one shown.
SyncNumbers syncNumbersFor(int64_t frameDuration, int64_t timeScale, int framesInFlight);

class SoundSync {
 public:
  SoundSync(const SyncNumbers& numbers, uint32_t channels);

  // The input loop stored a picture at `now` (monotonic ns).
  void picture(int64_t now);
  // The input loop appended a sound packet at `now`; `firstSample` is the packet's first
  // sample as counted by SoundQueue::appended() before the append.
  void sound(uint64_t firstSample, int64_t now);
  // Playback started at `ns` (monotonic): frame n shows n periods later, on the card's
  // clock.
  void clockStarts(int64_t ns) { clock_.startsAt(ns); }
  // A reading of the card's playback timeline (ns) just before the host's clock said `hostNs`.
  void cardTime(int64_t cardNs, int64_t hostNs) { clock_.streamTime(cardNs, hostNs); }
  // A frame completed at `hostNs`: measures the card when it gives no stream time.
  void frameCompleted(int64_t hostNs) { clock_.completion(hostNs); }
  const CardClock& clock() const { return clock_; }
  // The ratio the host's sound is resampled by (output frames per input frame) at the
  // latest request; exactly 1 where the clocks agree.
  double ratio() const { return resampler_.ratio(); }
  // At `now` the player is filling frame `index` with picture `number` (as counted by
  // picture(): pictures(), the latest, when frames show the newest picture).
  void frameWithPicture(int64_t index, int64_t now, uint64_t number);
  // The host's stream has ended: the silence that keeps the card from running dry from
  // now on is the end, not an insertion, and is not counted.
  void hostEnded() { hostEnded_ = true; }
  // Pictures told so far: the latest one's number.
  uint64_t pictures() const { return picture_; }
  // When (host ns) everything handed to the card so far has played: the last picture shown
  // for a whole frame, the last queued sound taken out to its end.
  int64_t playedOutAt() const;

  // One card request: the card holds `buffered` sample frames at `now`. Corrects `queue` as
  // described above and fills `block` with what to schedule (interleaved samples; silence
  // first when silence is put ahead); returns its length in sample frames.
  uint32_t topUp(SoundQueue& queue, uint32_t buffered, int64_t now, std::vector<int16_t>& block);

  const SyncNumbers& numbers() const { return numbers_; }
  uint32_t channels() const { return channels_; }
  bool started() const { return started_; }
  // Sample frames cut from the host's sound (the start's cut too), and silence put in after
  // the start (ahead of queued sound, or to keep the card from running out).
  int64_t cutFrames() const { return cut_; }
  int64_t silenceFrames() const { return silence_; }

 private:
  struct Mark {
    uint64_t sample;   // the marked packet's first sample in the host's stream
    int64_t ns;        // when it arrived
    uint64_t picture;  // the picture it came with, 0 for none
  };
  struct Heard {       // a mark gone to the card, its picture's frame not yet known
    uint64_t picture;
    int64_t playNs;
    int64_t shifted;  // corrections made before it went to the card
  };
  struct Shown {
    uint64_t picture;
    int64_t showNs;
    bool onTime;  // its frame was filled before its place on the card's clock
  };
  static constexpr size_t kRing = 64;    // marks and offsets waiting, newest kept
  // Pictures whose first frame is known: a second of them at 60 a second, so sound that
  // waits behind the queue up to its one-second ceiling still finds its picture.
  static constexpr size_t kShown = 64;
  static constexpr size_t kWindow = 31;  // offsets the median is taken over
  // Offsets counted before the median may correct: a picture whose frame came late on a
  // busy machine shows a period later, and one such offset alone must not move its sound.
  static constexpr size_t kEnoughOffsets = 8;
  static constexpr int64_t kHostBucketFrames = kSoundRate;  // a second of the host's sound
  static constexpr size_t kHostBuckets = 120;                   // two minutes
  static constexpr int64_t kHostSettleFrames = 30 * kSoundRate;  // half a minute of it
  // A host whose newest second of sound came this much later than its rate says has moved
  // its timeline (it skipped or stalled for good): its rate is measured afresh.
  static constexpr int64_t kHostStepNs = 20'000'000;
  // The most the resampler absorbs: cards are within a few parts per thousand; a host
  // further off is far ahead or behind, and the cut and the silence deal with it.
  static constexpr double kAbsorbMax = 2500e-6;
  // Rates this close are the same rate (the host's rate is measured from its packets'
  // arrivals, to a few ppm in half a minute); once they differ by twice that, they are not.
  static constexpr double kAgree = 5e-6;
  static constexpr double kTrimSeconds = 4.0;  // an offset is pulled back over this long
  // How long silence padded in for late sound may be cut back once the offsets show it.
  static constexpr int64_t kPadOwedNs = 2'000'000'000;
  static constexpr double kTrimMax = 1500e-6;  // at most this much faster or slower (2.6 cents)

  // The resampling ratio for a request now; updates the resampler.
  void steer();
  // Host nanoseconds that `frames` sample frames of the card take to play.
  int64_t cardFramesNs(int64_t frames) const;

  template <class T>
  struct Ring {
    std::array<T, kRing> items{};
    size_t head = 0, count = 0;
    void push(const T& item) {
      if (count == kRing) head = (head + 1) % kRing, --count;
      items[(head + count) % kRing] = item;
      ++count;
    }
    T& at(size_t i) { return items[(head + i) % kRing]; }
    void popFront() { head = (head + 1) % kRing, --count; }
  };

  static constexpr int64_t kUnknown = INT64_MIN;
  const Shown* shownOf(uint64_t picture) const;
  // The offset of `mark` if its first sample plays at `playNs`, or kUnknown while its
  // picture's frame is not known.
  int64_t offsetOf(const Mark& mark, int64_t playNs, int64_t now) const;
  void addOffset(int64_t frames);
  void addPath(int64_t frames);
  void shiftOffsets(int64_t frames);
  // The median of the first `count` of `values` (a copy, reordered).
  static int64_t medianOf(std::array<int64_t, kWindow> values, size_t count);
  int64_t median() const;
  int64_t pathMedian() const;

  const SyncNumbers numbers_;
  const uint32_t channels_;
  CardClock clock_;
  ClockFit hostSound_;  // x: the host's sample frames, y: when they arrived (host ns)
  SoundResampler resampler_;
  std::vector<int16_t> scratch_;  // the queued sound one request resamples
  bool started_ = false;
  bool anySound_ = false;
  uint64_t picture_ = 0;  // the latest picture's number, from 1
  int64_t pictureNs_ = 0;
  uint64_t lastShown_ = 0;
  bool soundSincePicture_ = true;  // the current picture already has its mark
  bool skipNextMark_ = false;      // the picture before had no sound: its sound comes late
  Ring<Mark> marks_;
  Ring<Heard> heard_;
  std::array<Shown, kShown> shown_{};
  size_t shownNext_ = 0;
  std::array<int64_t, kWindow> offsets_{};
  size_t offsetNext_ = 0, offsetCount_ = 0;
  // The sound's path by its own arrival, for the trim: a picture's frame moves by a whole
  // period now and then when the card's frames slide against the host's pictures (the
  // card's clock is not the host's), its arrival does not.
  std::array<int64_t, kWindow> paths_{};
  size_t pathNext_ = 0, pathCount_ = 0;
  bool ratesDiffer_ = false;  // the latest request resampled (the rates did not agree)
  // Where the start put the sound's path against its arrival (the median of the first
  // paths after it); corrections move it with the sound. The trim holds the path there: the sound then stays within a period of where
  // the start put it, the middle of its picture's first frame, however the frames slide.
  int64_t pathAtStart_ = 0;
  bool pathAtStartKnown_ = false;
  bool clockWasSettled_ = false;  // the card's clock has been measured (the clock line is out)
  // The latest kSweep pictures' paths from arrival to frame (sample frames): while the
  // frames slide past the pictures they sweep a period; the sound's path is held half a
  // period after their median, so that the sound is centred on the middle of its picture's
  // first frame over the sweep.
  static constexpr size_t kSweep = 4096;
  std::array<int32_t, kSweep> sweep_{};
  size_t sweepNext_ = 0, sweepCount_ = 0;
  std::array<int64_t, kRing> arrivedNs_{};  // the latest pictures' arrivals, by number % kRing
  std::array<uint64_t, kRing> arrivedNumber_{};
  // The median of the pictures' paths, once there are enough of them.
  bool sweepMiddle(int64_t* middle) const;
  static constexpr uint64_t kSweepEvery = 32;  // requests between two looks at it
  uint64_t steers_ = 0;
  bool swept_ = false;
  int64_t sweptMiddle_ = 0;
  int64_t lastShowNs_ = 0;      // where the latest picture shown began, host ns
  bool hostEnded_ = false;
  int64_t lastSoundEndNs_ = 0;  // where the last sound taken from the queue ends, host ns
  int64_t shifted_ = 0;  // sum of every correction so far (cuts less, silence more)
  int64_t cut_ = 0, silence_ = 0;
  // Silence padded in for sound the host sent late, not yet cut back, and until when it
  // counts: by then the offsets have long shown what it did.
  int64_t padOwed_ = 0, padOwedNs_ = 0;
};

}  // namespace cardbridge
