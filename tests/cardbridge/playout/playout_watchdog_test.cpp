// The watchdog's decisions pass by pass: the stall limit, the reporting ticks, reports only
// on change, and the texts of its two lines.
#include "cardbridge/playout/playout_watchdog.h"
#include "cardbridge/status_texts.h"

#include <gtest/gtest.h>

namespace cardbridge {

namespace {

TEST(PlayoutWatchdogTest, StallsOnlyAfterMoreThanThreeSeconds) {
  struct Case {
    int64_t gapMs;
    bool stalled;
  };
  for (const Case& c : {Case{0, false}, Case{2999, false}, Case{3000, false}, Case{3001, true},
                        Case{60000, true}}) {
    for (uint64_t tick : {0u, 1u}) {
      const WatchdogPass pass = watchdogPass(tick, 50000 + c.gapMs, 50000, 9, 0);
      EXPECT_EQ(pass.stalled, c.stalled) << c.gapMs;
      if (c.stalled) {
        EXPECT_FALSE(pass.report) << "a stall is all that is said";
      }
    }
  }
}

TEST(PlayoutWatchdogTest, ReportsAChangedCountOnEverySecondTick) {
  struct Case {
    uint64_t tick;
    uint64_t dropped;
    uint64_t lastReported;
    std::optional<uint64_t> report;
  };
  const Case cases[] = {
      {0, 2, 0, std::nullopt},  // first tick: not a reporting tick
      {1, 2, 0, 2},             // second tick
      {2, 3, 2, std::nullopt},
      {3, 2, 2, std::nullopt},  // unchanged
      {3, 5, 2, 5},
      {5, 0, 0, std::nullopt},  // no late frame at all: never a line
      {7, 1, 4, 1},             // any change counts
  };
  for (const Case& c : cases) {
    const WatchdogPass pass = watchdogPass(c.tick, 1000, 900, c.dropped, c.lastReported);
    EXPECT_FALSE(pass.stalled);
    EXPECT_EQ(pass.report, c.report) << "tick " << c.tick;
  }
}

TEST(PlayoutWatchdogTest, LineTexts) {
  EXPECT_EQ(droppedStatus(0), "{\"dropped\":0}");
  EXPECT_EQ(droppedStatus(18446744073709551615ull), "{\"dropped\":18446744073709551615}");
  EXPECT_EQ(kWentAwayStatus,
            "{\"state\":\"error\",\"error\":\"The device went away. Reconnecting\xE2\x80\xA6\"}");
}

}  // namespace

}  // namespace cardbridge
