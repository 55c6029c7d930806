// What one simulated card keeps time by, made from its scenario "clock" when the card is
// made: the clock its video and sound run on, how late its callbacks may come, and what its
// reference input reports.
//
// Promises: a card without "clock" runs on the host's clock (card time is the host's
// monotonic time) and has no reference input. A card with one runs on its own oscillator,
// whose epoch is the moment the card was made, or, when its reference is locked, on the
// reference's clock, whose epoch is shared by name (clock_reference.h). A reference whose
// time zero cannot be had says so on standard error ("cardsim: reference <name>: ...") and
// the card counts from its own making instead.
#pragma once

#include <cstdint>

#include "decklink/decklink_api.h"
#include "cardsim/card_clock.h"
#include "cardsim/scenario_clock.h"

namespace cardsim {

struct CardTiming {
  CardClock clock;
  bool hasClock = false;  // the scenario gave "clock": the record carries card times
  int64_t jitterNs = 0;   // callbacks come up to this much late
  BMDReferenceStatus reference = bmdReferenceNotSupportedByHardware;
};

// The timing of a card made at host time `madeNs`.
CardTiming cardTiming(const ClockSpec& spec, int64_t madeNs);

}  // namespace cardsim
