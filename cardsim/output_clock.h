// The arithmetic of a simulated output's clock: which display slot a scheduled time falls
// in, and when each slot begins. A slot is one frame of the display mode; slot 0 begins at
// time 0 of the playback timeline.
//
// Promises: exact integer arithmetic (128-bit intermediates) with results rounded toward
// minus infinity, so frame k scheduled at k x frameDuration on the mode's own time scale
// falls in slot k, and slot starts never drift however long the output runs. The same
// holds on a card clock that is not the host's: slots are counted in card time.
#pragma once

#include <cstdint>

namespace cardsim {

// The slot that time `value` on a timeline of `scale` units per second falls in, for a mode
// whose frames last `frameDuration` / `timeScale` seconds. All of scale, frameDuration and
// timeScale are positive.
inline int64_t slotOf(int64_t value, int64_t scale, int64_t frameDuration, int64_t timeScale) {
  const __int128 num = static_cast<__int128>(value) * timeScale;
  const __int128 den = static_cast<__int128>(scale) * frameDuration;
  __int128 q = num / den;
  if ((num % den != 0) && ((num < 0) != (den < 0))) --q;
  return static_cast<int64_t>(q);
}

// Nanoseconds from the start of slot 0 to the start of slot `n` (n >= 0).
inline int64_t slotStartNs(int64_t n, int64_t frameDuration, int64_t timeScale) {
  return static_cast<int64_t>(static_cast<__int128>(n) * frameDuration * 1000000000 / timeScale);
}

// Nanoseconds `ns` in units of `scale` per second (scale > 0), as the clock calls answer.
inline int64_t nsInScale(int64_t ns, int64_t scale) {
  const __int128 num = static_cast<__int128>(ns) * scale;
  __int128 q = num / 1000000000;
  if (num % 1000000000 != 0 && num < 0) --q;
  return static_cast<int64_t>(q);
}

}  // namespace cardsim
