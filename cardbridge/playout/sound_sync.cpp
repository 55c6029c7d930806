#include "cardbridge/playout/sound_sync.h"

#include <algorithm>
#include <cmath>

namespace cardbridge {

namespace {

constexpr int64_t kNsPerSecond = 1000000000;

// Sample frames in `ns` nanoseconds, rounded to the nearest.
int64_t framesIn(int64_t ns) { return (ns * kSoundRate + kNsPerSecond / 2) / kNsPerSecond; }

}  // namespace

SyncNumbers syncNumbersFor(int64_t frameDuration, int64_t timeScale, int framesInFlight) {
  SyncNumbers n;
  if (frameDuration <= 0 || timeScale <= 0) return n;
  n.frameDuration = frameDuration;
  n.timeScale = timeScale;
  n.period = std::max<int64_t>(1, (kSoundRate * frameDuration + timeScale / 2) / timeScale);
  // A picture waits for the next frame filled (half a period on average), then goes out
  // behind the frames already in flight.
  n.target = framesInFlight * n.period + n.period / 2;
  n.lowWater = n.target / 2;
  n.band = std::max<int64_t>(n.period / 4, kSoundRate / 200);
  n.step = 2 * n.period;
  n.fade = kSoundRate / 500;
  n.playing = kSoundRate / 100;
  return n;
}

namespace {

double periodNsOf(const SyncNumbers& n) {
  return n.timeScale > 0 ? static_cast<double>(n.frameDuration) * 1e9 / static_cast<double>(n.timeScale)
                         : 1e9;
}

}  // namespace

SoundSync::SoundSync(const SyncNumbers& numbers, uint32_t channels)
    : numbers_(numbers),
      channels_(channels == 0 ? 1 : channels),
      clock_(periodNsOf(numbers)),
      hostSound_(1e9 / kSoundRate, kHostBucketFrames, kHostBuckets),
      resampler_(channels_),
      // One request takes at most the picture's path (plus what a ratio a little above 1
      // needs on top), and a request before the start takes none.
      scratch_(static_cast<size_t>(numbers.target + numbers.step + 64) * channels_) {}

int64_t SoundSync::playedOutAt() const {
  return std::max(lastSoundEndNs_, lastShowNs_ + static_cast<int64_t>(periodNsOf(numbers_) / clock_.rate()));
}

int64_t SoundSync::cardFramesNs(int64_t frames) const {
  return static_cast<int64_t>(static_cast<double>(frames) * 1e9 / kSoundRate / clock_.rate());
}

void SoundSync::steer() {
  // The clock line goes out once the card's clock is measured, and a host that follows it
  // changes its pace then: its rate is measured afresh from that moment.
  if (!clockWasSettled_ && clock_.settled()) {
    clockWasSettled_ = true;
    hostSound_.reset();
  }
  // The card plays kSoundRate sample frames a second of its clock; the host sends its own
  // rate, measured once there is enough of it (until then, the nominal one).
  const double hostNsPerFrame = hostSound_.span() >= kHostSettleFrames
                                    ? hostSound_.slope()
                                    : 1e9 / static_cast<double>(kSoundRate);
  const double rates = std::clamp(
      static_cast<double>(kSoundRate) * 1e-9 * clock_.rate() * hostNsPerFrame, 1.0 - kAbsorbMax,
      1.0 + kAbsorbMax);
  // Agreement is left once the rates differ by twice kAgree, and found again (the resampler
  // snapped back to passing the sound through) once the host's rate is measured within it.
  const double off = std::abs(rates - 1.0);
  if (!ratesDiffer_ && off > 2 * kAgree) ratesDiffer_ = true;
  if (ratesDiffer_ && off <= kAgree && hostSound_.span() >= kHostSettleFrames) {
    ratesDiffer_ = false;
    resampler_.snapToExact();
  }
  if (!ratesDiffer_) return;
  // Sound late (a positive offset) is taken faster: fewer frames out per frame in. The sound's
  // path is judged against its arrival, not its picture's frame, which moves by a period now
  // and then as the card's frames slide past the host's pictures. It is held where the start
  // put it, then, once there are enough pictures' paths, half a period after their median
  // (looked for again only now and then: it moves slowly).
  if (steers_++ % kSweepEvery == 0) swept_ = sweepMiddle(&sweptMiddle_);
  const int64_t aim = swept_ ? sweptMiddle_ + numbers_.period / 2 - numbers_.target : pathAtStart_;
  const int64_t offset = pathAtStartKnown_ ? pathMedian() - aim : 0;
  const double trim = std::clamp(static_cast<double>(offset) / (kSoundRate * kTrimSeconds),
                                 -kTrimMax, kTrimMax);
  const double ratio = rates * (1.0 - trim);
  resampler_.setRatio(ratio);
}

void SoundSync::picture(int64_t now) {
  // A picture followed at once by another one sent its sound late (with the next picture's):
  // the next sound packet starts before that picture's time, so it is not marked.
  skipNextMark_ = picture_ != 0 && !soundSincePicture_;
  soundSincePicture_ = false;
  ++picture_;
  pictureNs_ = now;
  arrivedNs_[picture_ % kRing] = now;
  arrivedNumber_[picture_ % kRing] = picture_;
}

void SoundSync::sound(uint64_t firstSample, int64_t now) {
  const size_t buckets = hostSound_.buckets();
  hostSound_.observe(static_cast<int64_t>(firstSample / channels_), now);
  if (hostSound_.buckets() != buckets && hostSound_.buckets() >= 3 &&
      hostSound_.newestResidual() > static_cast<double>(kHostStepNs)) {
    hostSound_.reset();
    hostSound_.observe(static_cast<int64_t>(firstSample / channels_), now);
  }
  const bool soundOnly = picture_ == 0 || now - pictureNs_ > kNsPerSecond;
  if (!anySound_ || soundOnly || (!soundSincePicture_ && !skipNextMark_)) {
    marks_.push({firstSample, now, soundOnly ? 0 : picture_});
  }
  anySound_ = true;
  soundSincePicture_ = true;
  skipNextMark_ = false;
}

void SoundSync::frameWithPicture(int64_t index, int64_t now, uint64_t number) {
  if (number == 0 || number <= lastShown_ || numbers_.timeScale <= 0) return;
  lastShown_ = number;
  // Its place on the card's clock; a frame that comes after its place began (the card's
  // calls came late) is shown at the next frame's place instead. In double: nanoseconds
  // stay exact for months, and products of them with the rate would not fit 64 bits.
  const double periodNs = periodNsOf(numbers_);
  const auto placeNs = [&](int64_t frame) {
    return clock_.hostNsAt(static_cast<double>(frame) * periodNs);
  };
  const auto passed = static_cast<int64_t>(std::floor(clock_.cardNsAt(now) / periodNs));
  const int64_t showNs = std::max(placeNs(index), placeNs(passed + 1));
  shown_[shownNext_] = {number, showNs, placeNs(index) > now};
  lastShowNs_ = showNs;
  if (arrivedNumber_[number % kRing] == number) {
    const int64_t lag = framesIn(showNs - arrivedNs_[number % kRing]);
    sweep_[sweepNext_] = static_cast<int32_t>(std::clamp<int64_t>(lag, INT32_MIN, INT32_MAX));
    sweepNext_ = (sweepNext_ + 1) % kSweep;
    sweepCount_ = std::min(sweepCount_ + 1, kSweep);
  }
  shownNext_ = (shownNext_ + 1) % kShown;
  // Sound already placed waits for this picture; sound of pictures before it waits in vain
  // (they were replaced before a frame showed them).
  while (heard_.count > 0 && heard_.at(0).picture <= number) {
    if (heard_.at(0).picture == number) {
      // Corrections since it went to the card move the sound after it, as they moved the
      // offsets already counted.
      addOffset(framesIn(heard_.at(0).playNs - showNs) - numbers_.period / 2 + shifted_ -
                heard_.at(0).shifted);
    }
    heard_.popFront();
  }
}

const SoundSync::Shown* SoundSync::shownOf(uint64_t picture) const {
  for (const Shown& s : shown_) {
    if (s.picture == picture && picture != 0) return &s;
  }
  return nullptr;
}

bool SoundSync::sweepMiddle(int64_t* middle) const {
  if (sweepCount_ < kSweep / 8) return false;
  // The median, not the middle of the range: a jittery host's late pictures widen the
  // range on one side, and the median is what the offsets' own corrections judge by.
  std::array<int32_t, kSweep> sorted = sweep_;
  const auto end = sorted.begin() + static_cast<std::ptrdiff_t>(sweepCount_);
  const auto half = sorted.begin() + static_cast<std::ptrdiff_t>(sweepCount_ / 2);
  std::nth_element(sorted.begin(), half, end);
  *middle = *half;
  return true;
}

void SoundSync::addOffset(int64_t frames) {
  offsets_[offsetNext_] = frames;
  offsetNext_ = (offsetNext_ + 1) % kWindow;
  offsetCount_ = std::min(offsetCount_ + 1, kWindow);
}

void SoundSync::addPath(int64_t frames) {
  paths_[pathNext_] = frames;
  pathNext_ = (pathNext_ + 1) % kWindow;
  pathCount_ = std::min(pathCount_ + 1, kWindow);
}

int64_t SoundSync::medianOf(std::array<int64_t, kWindow> values, size_t count) {
  const auto end = values.begin() + static_cast<std::ptrdiff_t>(count);
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(count / 2);
  std::nth_element(values.begin(), middle, end);
  return *middle;
}

int64_t SoundSync::pathMedian() const { return medianOf(paths_, pathCount_); }

void SoundSync::shiftOffsets(int64_t frames) {
  for (size_t i = 0; i < offsetCount_; ++i) offsets_[i] += frames;
  for (size_t i = 0; i < pathCount_; ++i) paths_[i] += frames;
  if (pathAtStartKnown_) pathAtStart_ += frames;
  shifted_ += frames;
}

int64_t SoundSync::median() const { return medianOf(offsets_, offsetCount_); }

int64_t SoundSync::offsetOf(const Mark& mark, int64_t playNs, int64_t now) const {
  if (mark.picture == 0 || now - mark.ns > kNsPerSecond) {
    // Without a picture (or one that never showed): its own arrival and the path.
    return framesIn(playNs - mark.ns) - numbers_.target;
  }
  // The sound starts half a period into its picture's first frame: whoever samples the
  // picture at some point of the frame is then at most half a period from its sound.
  if (const Shown* shown = shownOf(mark.picture)) {
    return framesIn(playNs - shown->showNs) - numbers_.period / 2;
  }
  return kUnknown;
}

uint32_t SoundSync::topUp(SoundQueue& queue, uint32_t buffered, int64_t now,
                          std::vector<int16_t>& block) {
  const uint32_t ch = channels_;
  // The head on a frame boundary of the host's stream (a trim may have left it inside one).
  uint64_t head = queue.appended() - queue.size();
  if (const uint64_t inside = head % ch; inside != 0) {
    queue.dropHead(static_cast<size_t>(ch - inside));
    head = queue.appended() - queue.size();
  }
  // Marks the ceiling trimmed away: the newest of them stays, at the head, for the sound it
  // came with that was kept (the newest half second). Dropping it would leave that sound
  // without a place, and before the start nothing would play it.
  while (marks_.count > 1 && marks_.at(1).sample <= head) marks_.popFront();
  if (marks_.count > 0 && marks_.at(0).sample < head) marks_.at(0).sample = head;
  // When sound placed at `frames` into what is sent now will play: after the block the
  // card is playing and the sound it holds.
  const auto playNsAt = [&](int64_t frames) {
    return now + cardFramesNs(numbers_.playing + buffered + frames);
  };
  // Where the queued frame `ahead` frames after the head comes out of the resampler,
  // counted from the first frame it makes now.
  const auto outAt = [&](int64_t ahead) {
    return static_cast<int64_t>(
        std::llround((static_cast<double>(ahead) + resampler_.delayFrames()) * resampler_.ratio()));
  };

  steer();
  int64_t correction = 0;  // > 0: that much too late, cut; < 0: too early, silence first
  bool starting = false;
  if (!started_) {
    // The start waits for the newest mark whose picture's frame is known and was filled
    // before its place on the card's clock (a card whose calls come late, as they may while
    // it starts, shows frames at times that say little about the next ones; after a second
    // of that the start takes what there is), and sets its offset right exactly: older
    // marks of a host that began with a burst belong to pictures that were never shown.
    const bool waitedLong = marks_.count > 0 && now - marks_.at(0).ns > kNsPerSecond;
    for (size_t i = marks_.count; i-- > 0;) {
      const Mark& mark = marks_.at(i);
      const Shown* shown = shownOf(mark.picture);
      if (mark.picture != 0 && !waitedLong && (!shown || !shown->onTime)) continue;
      const int64_t ahead = static_cast<int64_t>((mark.sample - head) / ch);
      const int64_t offset = offsetOf(mark, playNsAt(outAt(ahead)), now);
      if (offset == kUnknown) continue;
      started_ = starting = true;
      correction = offset;
      break;
    }
  } else if (offsetCount_ >= kEnoughOffsets) {
    // While the card's frames slide against the host's pictures, a picture's frame comes up
    // to a period early or late against its sound, and the first seconds before the card's
    // clock is measured add to that: that is not for a correction.
    const int64_t band = numbers_.band + (ratesDiffer_ ? numbers_.period * 3 / 2 : 0);
    const int64_t off = median();
    if (off > band) correction = std::min(off, numbers_.step);
    if (off < -band) correction = std::max(off, -numbers_.step);
    // Silence padded in while the host's sound was late made everything after it that much
    // later. That is no slide of the frames, so once the offsets show sound late past the
    // plain band it is taken back at once, up to the silence padded in, rather than over
    // seconds by the trim.
    if (padOwedNs_ < now) padOwed_ = 0;
    if (correction == 0 && padOwed_ > 0 && off > numbers_.band) {
      correction = std::min({off, padOwed_, numbers_.step});
    }
  }

  int64_t queued = static_cast<int64_t>(queue.size() / ch);
  if (correction > 0) {
    const int64_t possible = std::min(correction, queued - numbers_.fade);
    if (possible > 0) {
      queue.cutAfterFade(static_cast<size_t>(possible), static_cast<size_t>(numbers_.fade), ch);
      queued -= possible;
      cut_ += possible;
      padOwed_ = std::max<int64_t>(0, padOwed_ - possible);
      shiftOffsets(-possible);
      // The queue's head moved on by the cut in the host's count, and the sound after the
      // cut kept its count; a mark in the fade or the cut now stands at the head.
      head = queue.appended() - queue.size();
      for (size_t i = 0; i < marks_.count; ++i) {
        Mark& mark = marks_.at(i);
        mark.sample = std::max(mark.sample, head);
      }
    }
  }
  int64_t lead = 0;  // silence ahead of the queued sound
  if (correction < 0) {
    padOwed_ = 0;  // early already: nothing of the silence is owed
    lead = -correction;
    shiftOffsets(lead);
    if (!starting) silence_ += lead;  // the start's own lead is not counted
  }

  // The card holds up to the picture's path; before the start only the low-water mark, so
  // the first sound never waits behind more silence than the start can set right.
  const int64_t held = buffered;
  const int64_t fill = started_ ? numbers_.target : numbers_.lowWater;
  const int64_t room = std::max<int64_t>(0, fill - held - lead);
  // How much of the queue goes through the resampler now: as many frames out as there is
  // room for, as far as the queue goes (and the scratch holds).
  int64_t made = 0, taken = 0;
  if (started_ && room > 0 && queued > 0) {
    const int64_t most = std::min<int64_t>(queued, static_cast<int64_t>(scratch_.size() / ch));
    made = std::min<int64_t>(room, static_cast<int64_t>(static_cast<double>(most) *
                                                        resampler_.ratio()) + 1);
    while (made > 0 && static_cast<int64_t>(resampler_.inputFramesFor(static_cast<size_t>(made))) > most) {
      --made;
    }
    taken = made > 0 ? static_cast<int64_t>(resampler_.inputFramesFor(static_cast<size_t>(made))) : 0;
  }

  // Marks going to the card now: their play time is fixed from here on.
  const uint64_t takenEnd = head + static_cast<uint64_t>(taken) * ch;
  for (; marks_.count > 0 && marks_.at(0).sample < takenEnd; marks_.popFront()) {
    const Mark& mark = marks_.at(0);
    const int64_t at = lead + outAt(static_cast<int64_t>((mark.sample - head) / ch));
    const int64_t offset = offsetOf(mark, playNsAt(at), now);
    addPath(framesIn(playNsAt(at) - mark.ns) - numbers_.target);
    if (offset != kUnknown) {
      addOffset(offset);
    } else {
      heard_.push({mark.picture, playNsAt(at), shifted_});
    }
  }

  // The start's path is the median of the first paths after it (one mark alone may be an
  // old one of a burst, or sent late).
  if (!pathAtStartKnown_ && pathCount_ >= kEnoughOffsets) {
    pathAtStart_ = pathMedian();
    pathAtStartKnown_ = true;
  }

  int64_t total = lead + made;
  int64_t pad = 0;
  if (held + total < numbers_.lowWater) {
    pad = numbers_.lowWater - held - total;
    if (started_ && !starting && !hostEnded_) {
      silence_ += pad;
      padOwed_ += pad;
      padOwedNs_ = now + kPadOwedNs;
    }
  }
  total += pad;
  block.assign(static_cast<size_t>(total) * ch, 0);
  if (taken > 0) {
    lastSoundEndNs_ = playNsAt(lead + made);
    queue.take(scratch_.data(), static_cast<size_t>(taken) * ch);
    size_t consumed = 0;
    resampler_.process(scratch_.data(), static_cast<size_t>(taken),
                       block.data() + static_cast<size_t>(lead) * ch, static_cast<size_t>(made),
                       &consumed);
  }
  return static_cast<uint32_t>(total);
}

}  // namespace cardbridge
