/*
 * Both settle() and finish() run settleUntil, which sorts the open markers, decides the flashes,
 * then the clicks, and keeps what is still undecided for the next call.
 */
#include "lipsync/pairing.h"

#include <algorithm>
#include <cmath>

namespace lipsync {

std::vector<Pairing> Pairer::settle(double now) { return settleUntil(now, false); }

// The clock value is not looked at when `all` is set.
std::vector<Pairing> Pairer::finish() { return settleUntil(0, true); }

std::vector<Pairing> Pairer::settleUntil(double now, bool all) {
  std::vector<Pairing> out;
  std::sort(flashes_.begin(), flashes_.end());
  std::sort(clicks_.begin(), clicks_.end(),
            [](const Click& a, const Click& b) { return a.at < b.at; });

  // Flashes first, earliest first, so that an earlier flash has the first choice.
  std::vector<double> open;
  for (double f : flashes_) {
    // With a window of 19200, a flash at 48000 waits until the clock reads 67200.
    if (!all && now < f + window_) {
      open.push_back(f);
      continue;
    }
    Click* best = nullptr;
    for (Click& c : clicks_) {
      if (c.taken || std::abs(c.at - f) > window_) continue;
      // Strictly nearer, so of two equally near clicks the earlier wins.
      if (!best || std::abs(c.at - f) < std::abs(best->at - f)) best = &c;
    }
    Pairing p;
    p.picture = f;
    if (best) {
      best->taken = true;
      p.sound = best->at;
    }
    out.push_back(p);
  }
  flashes_ = std::move(open);

  // Clicks that no flash took and none still open can take.
  std::vector<Click> left;
  for (const Click& c : clicks_) {
    if (c.taken) continue;
    const bool wanted = std::any_of(flashes_.begin(), flashes_.end(),
                                    [&](double f) { return std::abs(c.at - f) <= window_; });
    // An open flash within reach holds a click beyond its own deadline; releasing it now could
    // report both alone.
    if (!all && (wanted || now < c.at + window_ + lag_)) {
      left.push_back(c);
      continue;
    }
    Pairing p;
    p.sound = c.at;
    out.push_back(p);
  }
  clicks_ = std::move(left);

  // A lone marker's time stands in for the missing one.
  auto first = [](const Pairing& p) {
    return std::min(p.picture.value_or(p.sound.value_or(0)), p.sound.value_or(p.picture.value_or(0)));
  };
  std::stable_sort(out.begin(), out.end(),
                   [&](const Pairing& a, const Pairing& b) { return first(a) < first(b); });
  return out;
}

}  // namespace lipsync
