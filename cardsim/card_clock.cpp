#include "cardsim/card_clock.h"

#include <cmath>

namespace cardsim {
namespace {

constexpr int64_t kPptPerUnit = 1'000'000'000'000;
constexpr double kTwoPi = 6.283185307179586476925286766559;

// Rounds toward minus infinity, for negative offsets and times before the epoch.
__int128 floorDiv(__int128 num, int64_t den) {
  __int128 q = num / den;
  if (num % den != 0 && num < 0) --q;
  return q;
}

int64_t floorMod(int64_t value, int64_t period) {
  const int64_t r = value % period;
  return r < 0 ? r + period : r;
}

}  // namespace

CardClock::CardClock(const ClockParams& params) : params_(params) {
  if (params_.wanderPeriodNs <= 0) {
    params_.wanderPpt = 0;
    params_.wanderPeriodNs = 0;
  }
}

int64_t CardClock::cardNsAt(int64_t hostNs) const {
  const int64_t d = hostNs - params_.epochNs;
  const __int128 steady = static_cast<__int128>(d) * params_.steadyPpt;
  const __int128 whole = floorDiv(steady, kPptPerUnit);
  if (params_.wanderPpt == 0) return d + static_cast<int64_t>(whole);
  // The wander's integral, (A P / 2 pi) (1 - cos(2 pi t / P)), is small (a few ms at most
  // for minutes-long periods), so it is added to the steady part's fraction in floating
  // point and the sum rounded down once: the result never steps back.
  const double fraction = static_cast<double>(steady - whole * kPptPerUnit) / kPptPerUnit;
  const double P = static_cast<double>(params_.wanderPeriodNs);
  const double phase = kTwoPi * static_cast<double>(floorMod(d, params_.wanderPeriodNs)) / P;
  const double wander = static_cast<double>(params_.wanderPpt) / kPptPerUnit * P / kTwoPi *
                        (1.0 - std::cos(phase));
  return d + static_cast<int64_t>(whole) + static_cast<int64_t>(std::floor(fraction + wander));
}

double CardClock::rateAt(int64_t hostNs) const {
  double offset = static_cast<double>(params_.steadyPpt);
  if (params_.wanderPpt != 0) {
    const int64_t d = hostNs - params_.epochNs;
    const double phase = kTwoPi * static_cast<double>(floorMod(d, params_.wanderPeriodNs)) /
                         static_cast<double>(params_.wanderPeriodNs);
    offset += static_cast<double>(params_.wanderPpt) * std::sin(phase);
  }
  return 1.0 + offset / kPptPerUnit;
}

int64_t CardClock::hostNsAt(int64_t cardNs) const {
  if (isHost()) return cardNs;
  // Newton's steps on the rate bring the guess within a nanosecond or two; card time moves
  // by at most two nanoseconds per host nanosecond, so the last steps are few.
  int64_t h = params_.epochNs +
              static_cast<int64_t>(static_cast<double>(cardNs) /
                                   (1.0 + static_cast<double>(params_.steadyPpt) / kPptPerUnit));
  for (int i = 0; i < 6; ++i) {
    const int64_t error = cardNs - cardNsAt(h);
    if (error == 0) break;
    h += static_cast<int64_t>(std::llround(static_cast<double>(error) / rateAt(h)));
  }
  while (cardNsAt(h) < cardNs) ++h;
  while (cardNsAt(h - 1) >= cardNs) --h;
  return h;
}

}  // namespace cardsim
