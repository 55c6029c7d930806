// The real-time pacer that follows the card's clock: each picture goes when it is due on
// the card's clock rather than the host's, as the bridge's clock lines tell how far the
// two apart run.
//
// Promises: as RealtimePacer (pacer.h), due times count from the first call on the
// monotonic clock and the schedule is absolute, so small delays never add up and a writer
// that fell behind gets its late pictures at once. Until the source gives a clock line,
// and without a source, the pace is the nominal one. The source is asked once a picture,
// on the caller's thread; a new line's rate holds from the moment it was taken (the call
// that found it, never before the previous picture's due time), with the phase kept
// continuous (clock_schedule.h): no burst, no gap. The sound that follows each picture
// keeps its exact share (frame_rate.h), so it follows the same clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/clock_schedule.h"
#include "host/clock_source.h"
#include "host/pacer.h"

namespace host {

class ClockPacer : public Pacer {
 public:
  // `source` may be null (the nominal pace, for a caller that follows only on request).
  explicit ClockPacer(ClockSource* source) : source_(source) {}

  void waitUntil(uint64_t dueNs) override;

  // The host moment the picture nominally due at `dueNs` goes, `nowNs` being the host's
  // present: what waitUntil sleeps to. Takes a new clock line from the source first.
  uint64_t hostDueNs(uint64_t dueNs, uint64_t nowNs);
  // The picture nominally due at `dueNs` goes at `nowNs` and the schedule counts on from
  // there at the rate followed: for a writer too far behind to catch up.
  void restart(uint64_t dueNs, uint64_t nowNs);

  uint64_t linesTaken() const { return linesTaken_; }
  const std::optional<ClockLine>& lastLine() const { return lastLine_; }
  // For a tool's counts line: "clock lines N" and, after one, " (last +P ppm)".
  std::string followedText() const;

 private:
  ClockSource* source_;
  ClockSchedule schedule_;
  bool started_ = false;
  uint64_t lastDueNs_ = 0;  // the host due time handed out last
  uint64_t linesTaken_ = 0;
  std::optional<ClockLine> lastLine_;
};

}  // namespace host
