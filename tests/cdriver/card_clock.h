// A card's own clock: the host's monotonic clock off by a steady offset, as a card's
// oscillator is, counted from the making of the process's first card, and whether the
// clock calls answer at all. Both are read from the environment when a card is made:
// CDRIVER_CLOCK_PPM (parts per million, -2000 to 2000, positive runs fast; unset: 0) and
// CDRIVER_CLOCK_FAIL ("1": every clock call answers E_FAIL; unset, empty or "0": they
// answer). Anything else is a failure.
//
// Promises: card time never steps back and runs exactly the offset off the host's
// (integer arithmetic); cd_clock_host_ns is its inverse, for waiting until a card time.
#pragma once

#include <stdbool.h>
#include <stdint.h>

struct cd_card_clock {
  int64_t epochNs;  // host time at card time 0, shared by every card of the process
  int64_t ppt;      // the offset in parts per 10^12
  bool fails;       // the clock calls answer E_FAIL
};

// The clock the environment asks for now.
struct cd_card_clock cd_card_clock_now(void);
// Card time at host time `hostNs`, and the earliest host time at which card time is `cardNs`.
int64_t cd_clock_card_ns(const struct cd_card_clock* clock, int64_t hostNs);
int64_t cd_clock_host_ns(const struct cd_card_clock* clock, int64_t cardNs);
// Nanoseconds in units of `scale` per second, rounded down.
int64_t cd_clock_in_scale(int64_t ns, int64_t scale);

struct cd_mode;
// What GetHardwareReferenceClock answers at card time `nowNs`, in `scale`, for frames of
// `mode` counted from card time `originNs`.
void cd_frame_clock(const struct cd_mode* mode, int64_t nowNs, int64_t originNs, int64_t scale,
                    int64_t* hardwareTime, int64_t* timeInFrame, int64_t* ticksPerFrame);
