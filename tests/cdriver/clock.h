// The host's monotonic clock, in nanoseconds; each card's own clock runs off it
// (card_clock.h).
#pragma once

#include <stdint.h>
#include <time.h>

static inline int64_t cd_now_ns(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}
