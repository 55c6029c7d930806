#include "cardbridge/playout/card_clock.h"

#include <cmath>

namespace cardbridge {

CardClock::CardClock(double periodNs)
    : periodNs_(periodNs),
      stream_(1.0, kStreamBucketNs, kStreamBuckets),
      completions_(1.0, kCompletionBucketNs, kCompletionBuckets) {}

void CardClock::streamTime(int64_t cardNs, int64_t hostNs) { stream_.observe(cardNs, hostNs); }

void CardClock::completion(int64_t hostNs) {
  const auto cardNs = static_cast<int64_t>(std::llround(static_cast<double>(completed_) * periodNs_));
  ++completed_;
  completions_.observe(cardNs, hostNs);
}

const ClockFit* CardClock::fit() const {
  // A fit over a short span guesses the rate from a few readings' noise: a second of
  // readings a few microseconds late says little about tens of ppm. Until then the card
  // runs on the host's clock as far as the bridge can tell.
  if (stream_.span() >= kStreamSettleNs) return &stream_;
  if (stream_.buckets() == 0 && completions_.span() >= kCompletionSettleNs) return &completions_;
  return nullptr;
}

bool CardClock::settled() const {
  return stream_.span() >= kStreamSettleNs ||
         (stream_.buckets() == 0 && completions_.span() >= kCompletionSettleNs);
}

double CardClock::rate() const {
  const ClockFit* f = fit();
  if (!f || f->slope() <= 0) return 1.0;
  return 1.0 / f->slope();
}

int64_t CardClock::hostNsAt(double cardNs) const {
  const double nominal = static_cast<double>(startNs_) + cardNs;
  const ClockFit* f = fit();
  if (!f) return static_cast<int64_t>(nominal);
  return static_cast<int64_t>(f->yAt(static_cast<int64_t>(cardNs), nominal));
}

double CardClock::cardNsAt(int64_t hostNs) const {
  const double nominal = static_cast<double>(hostNs - startNs_);
  const ClockFit* f = fit();
  if (!f) return nominal;
  return f->xAt(static_cast<double>(hostNs), nominal);
}

}  // namespace cardbridge
