/*
 * Turns host time into card time and back in integer arithmetic, and card time into the units the
 * clock calls ask for. The epoch is taken once per process, so cards made at different moments
 * share card time 0, while the rate offset and the failure switch are read again for each card.
 * Callers go from host to card time to stamp something, and from card to host time to set the
 * deadline of a wait.
 */
#include "card_clock.h"

#include <math.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include "catalogue.h"
#include "clock.h"
#include "fail.h"

// Nanoseconds times the offset outgrow 64 bits: three hours at 2000 ppm is about 10^13 x 2x10^9.
__extension__ typedef __int128 wide;

#define PPT_PER_UNIT 1000000000000LL

static pthread_once_t epochOnce = PTHREAD_ONCE_INIT;
static int64_t epoch;

static void takeEpoch(void) { epoch = cd_now_ns(); }

struct cd_card_clock cd_card_clock_now(void) {
  pthread_once(&epochOnce, takeEpoch);
  struct cd_card_clock clock = {.epochNs = epoch, .ppt = 0, .fails = false};
  const char* ppm = getenv("CDRIVER_CLOCK_PPM");
  if (ppm && *ppm) {
    char* end = NULL;
    const double value = strtod(ppm, &end);
    // The negated range also turns away NaN, for which both comparisons are false.
    if (*end != '\0' || !(value >= -2000 && value <= 2000)) {
      cd_fail("CDRIVER_CLOCK_PPM is \"%s\"; parts per million, -2000 to 2000, expected", ppm);
    }
    clock.ppt = llround(value * 1e6);
  }
  const char* fails = getenv("CDRIVER_CLOCK_FAIL");
  if (fails && strcmp(fails, "1") == 0) {
    clock.fails = true;
  } else if (fails && *fails && strcmp(fails, "0") != 0) {
    cd_fail("CDRIVER_CLOCK_FAIL is \"%s\"; 1, 0 or nothing expected", fails);
  }
  return clock;
}

static wide floorDiv(wide num, int64_t den) {
  wide q = num / den;
  // C division cuts toward zero, so a negative inexact quotient is lowered by one: -7 / 2 gives
  // -3, then -4.
  if (num % den != 0 && num < 0) --q;
  return q;
}

int64_t cd_clock_card_ns(const struct cd_card_clock* clock, int64_t hostNs) {
  const int64_t d = hostNs - clock->epochNs;
  // At 1000 ppm `ppt` is 10^9, so one host second becomes 1,001,000,000 ns.
  return d + (int64_t)floorDiv((wide)d * clock->ppt, PPT_PER_UNIT);
}

int64_t cd_clock_host_ns(const struct cd_card_clock* clock, int64_t cardNs) {
  // Exact but for the rounding: a step or two settles it.
  int64_t h = clock->epochNs +
              (int64_t)floorDiv((wide)cardNs * PPT_PER_UNIT, PPT_PER_UNIT + clock->ppt);
  while (cd_clock_card_ns(clock, h) < cardNs) ++h;
  while (cd_clock_card_ns(clock, h - 1) >= cardNs) --h;
  return h;
}

int64_t cd_clock_in_scale(int64_t ns, int64_t scale) {
  return (int64_t)floorDiv((wide)ns * scale, 1000000000);
}

void cd_frame_clock(const struct cd_mode* mode, int64_t nowNs, int64_t originNs, int64_t scale,
                    int64_t* hardwareTime, int64_t* timeInFrame, int64_t* ticksPerFrame) {
  // A time before the origin counts as the start of frame 0.
  const int64_t since = nowNs > originNs ? nowNs - originNs : 0;
  const wide perSecond = (wide)mode->frameDuration * 1000000000;
  const wide frame = (wide)since * mode->timeScale / perSecond;
  // At 1000/30000, 50,000,000 ns since the origin is frame 1, begun at 33,333,333, so 16,666,667
  // ns into it.
  const int64_t frameStart = (int64_t)(frame * perSecond / mode->timeScale);
  *hardwareTime = cd_clock_in_scale(nowNs, scale);
  *timeInFrame = cd_clock_in_scale(since - frameStart, scale);
  *ticksPerFrame = (int64_t)((wide)mode->frameDuration * scale / mode->timeScale);
}
