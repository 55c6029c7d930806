// What a watchdog may hold against the card: only time in which the bridge itself ran.
// A watchdog sleeps a tick between looks. A wake that comes much later than it asked for
// means the process was stopped (a debugger, job control), not scheduled (heavy swapping, a
// paused virtual machine) or the machine slept: for that gap nobody could have seen the
// card's callbacks, so the card's allowance starts again at the wake. Life seen some other
// way than the card's own sign (bytes of a packet going out to a slow host) starts it
// again too.
//
// Promises: silentSince(lastLife) is the later of the card's last sign of life and the last
// restart, so a card that really stopped is still reported, one allowance after the later
// of the two. A wake at most kLateWakeNs late changes nothing. One watchdog thread owns
// each object; it takes no lock.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace cardbridge {

class WatchdogAllowance {
 public:
  // A wake later than this past the time asked for is taken as time the process did not run.
  static constexpr int64_t kLateWakeNs = 1'000'000'000;

  // A look at `nowNs` after a sleep that began at `sleptAtNs` and asked for `askedNs`.
  // True when the wake was late: the allowance has started again at `nowNs`.
  bool woke(int64_t sleptAtNs, int64_t askedNs, int64_t nowNs) {
    if (nowNs - sleptAtNs - askedNs <= kLateWakeNs) return false;
    restartAt(nowNs);
    return true;
  }

  // The card's allowance starts again at `ns` (monotonic nanoseconds), unless it already
  // started later.
  void restartAt(int64_t ns) { restartedNs_ = std::max(restartedNs_, ns); }

  // Where the card's silence is counted from, given its last sign of life.
  int64_t silentSince(int64_t lastLifeNs) const { return std::max(lastLifeNs, restartedNs_); }

 private:
  int64_t restartedNs_ = std::numeric_limits<int64_t>::min();
};

}  // namespace cardbridge
