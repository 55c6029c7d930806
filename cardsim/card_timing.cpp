/*
 * Converts a clock spec from ppm, microseconds and seconds to integer parts per 10^12 and
 * nanoseconds, then lets a locked reference replace the card's own oscillator entirely.
 */
#include "cardsim/card_timing.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "cardsim/clock_reference.h"

namespace cardsim {
namespace {

int64_t ppt(double ppm) { return std::llround(ppm * static_cast<double>(kPptPerPpm)); }

}  // namespace

CardTiming cardTiming(const ClockSpec& spec, int64_t madeNs) {
  CardTiming timing;
  if (!spec.present) return timing;
  timing.hasClock = true;
  timing.jitterNs = spec.jitterUs * 1000;
  ClockParams params;
  params.epochNs = madeNs;
  params.steadyPpt = ppt(spec.ppm);
  if (spec.wanderPeriodS > 0) {
    params.wanderPpt = ppt(spec.wanderPpm);
    params.wanderPeriodNs = std::llround(spec.wanderPeriodS * 1e9);
  }
  // An unlocked reference only changes the reported status; the card's own offset and wander stay
  // in force.
  if (spec.reference) {
    timing.reference = spec.reference->locked ? bmdReferenceLocked : bmdReferenceUnlocked;
    if (spec.reference->locked) {
      std::string error;
      const auto epoch = referenceEpoch(spec.reference->name, madeNs, &error);
      if (!epoch) std::fprintf(stderr, "cardsim: %s\n", error.c_str());
      // Clears the card's own offset and wander; the jitter survives because it is already stored
      // in timing.
      params = ClockParams{};
      params.epochNs = epoch.value_or(madeNs);
      params.steadyPpt = ppt(spec.reference->ppm);
    }
  }
  timing.clock = CardClock(params);
  return timing;
}

}  // namespace cardsim
