#include "host/clock_schedule.h"

namespace host {

namespace {

constexpr __int128 kScale = 1000000000;

// num / den rounded to the nearest, half away from zero; den is positive.
__int128 roundedQuotient(__int128 num, __int128 den) {
  return num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
}

}  // namespace

void ClockSchedule::anchor(uint64_t hostNs, uint64_t nominalNs) {
  hostAnchor_ = hostNs;
  nominalAnchorScaled_ = static_cast<__int128>(nominalNs) * kScale;
}

void ClockSchedule::follow(int64_t ppb, uint64_t hostNs) {
  // Where the nominal clock stands at `hostNs` under the old rate becomes the new anchor.
  const __int128 elapsed = static_cast<__int128>(hostNs) - static_cast<__int128>(hostAnchor_);
  nominalAnchorScaled_ += elapsed * (kScale + ppb_);
  hostAnchor_ = hostNs;
  ppb_ = ppb;
}

uint64_t ClockSchedule::dueNs(uint64_t nominalNs) const {
  const __int128 ahead = static_cast<__int128>(nominalNs) * kScale - nominalAnchorScaled_;
  const __int128 due = static_cast<__int128>(hostAnchor_) + roundedQuotient(ahead, kScale + ppb_);
  if (due < 0) return 0;
  if (due > static_cast<__int128>(UINT64_MAX)) return UINT64_MAX;
  return static_cast<uint64_t>(due);
}

}  // namespace host
