// Pacing by the card's clock: the schedule stretches the nominal due times by the card's
// rate, a change of rate keeps the due times continuous (no burst, no gap), and the pacer
// takes each clock line at the picture that finds it, keeping the nominal pace until the
// first. Judged on the schedule itself, with the host's clock given by the test.
#include "host/clock_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "host/clock_schedule.h"
#include "host/frame_rate.h"

namespace host {

namespace {

constexpr uint64_t kSecond = 1000000000;
constexpr uint64_t kMs = 1000000;

// Where a host anchored at `hostNs` for nominal `nominalNs` puts nominal `n` at rate
// 1 + ppb / 10^9: the definition, in long double.
long double stretched(long double hostNs, long double nominalNs, int64_t ppb, long double n) {
  return hostNs + (n - nominalNs) / (1.0L + static_cast<long double>(ppb) / 1e9L);
}

// The exact period of `rate`, in nanoseconds.
long double periodOf(FrameRate rate) {
  return static_cast<long double>(rate.den) * 1e9L / static_cast<long double>(rate.num);
}

TEST(ClockScheduleTest, TheKthDueTimeIsKPeriodsOverTheCardsRate) {
  struct Case {
    FrameRate rate;
    int64_t ppb;
  };
  const Case cases[] = {{{60, 1}, 100000},        // +100 ppm
                        {{60000, 1001}, -1000400},  // a 60 Hz host for a 59.94 card
                        {{50, 1}, 37000},
                        {{25, 1}, 0}};
  constexpr uint64_t kAnchor = 5 * kSecond;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate.num) + "/" + std::to_string(c.rate.den) + " at " +
                 std::to_string(c.ppb) + " ppb");
    ClockSchedule schedule;
    schedule.anchor(kAnchor, 0);
    // Before the card's rate is known: the nominal schedule, to the nanosecond.
    for (const uint64_t k : {0u, 1u, 7u, 1000u}) {
      EXPECT_EQ(schedule.dueNs(pictureDueNs(c.rate, k)), kAnchor + pictureDueNs(c.rate, k)) << k;
    }
    schedule.follow(c.ppb, kAnchor);
    EXPECT_EQ(schedule.ppb(), c.ppb);
    const uint64_t perDay = 24 * 3600 * c.rate.num / c.rate.den;
    for (const uint64_t k : {uint64_t{0}, uint64_t{1}, uint64_t{2}, uint64_t{59}, uint64_t{60},
                             uint64_t{3600} * 60, perDay, 30 * perDay}) {
      // pictureDueNs rounds down, so the nominal time is within a nanosecond of k periods.
      const long double expected = stretched(kAnchor, 0, c.ppb, k * periodOf(c.rate));
      EXPECT_NEAR(static_cast<long double>(schedule.dueNs(pictureDueNs(c.rate, k))), expected, 1.5L)
          << k;
    }
  }
  // The line's example: at +100 ppm the 60th picture at 60 Hz is due 1 s / 1.0001 on.
  ClockSchedule schedule;
  schedule.anchor(kSecond, 0);
  schedule.follow(100000, kSecond);
  EXPECT_EQ(schedule.dueNs(pictureDueNs({60, 1}, 60)), kSecond + 999900010);
}

// Rates that change at the anchor, at moments between pictures and twice between two
// pictures: every due time is where the rates in force lead to from the
// anchor (each change taking on from the moment it came), so each interval lies between
// the shortest and the longest period of the rates involved.
TEST(ClockScheduleTest, AChangeOfRateMakesNoBurstAndNoGap) {
  const FrameRate rate{60, 1};
  constexpr uint64_t kAnchor = 3 * kSecond;
  struct Change {
    uint64_t hostNs;
    int64_t ppb;
  };
  const std::vector<Change> changes = {
      {kAnchor, 100000},
      {kAnchor + 1700 * kMs + 333, -1000400},
      {kAnchor + 2 * kSecond + 11, 37000},
      {kAnchor + 5 * kSecond + 10, 50000},
      {kAnchor + 5 * kSecond + 20, -50000},
      {kAnchor + 9 * kSecond + 1, 0},
  };
  ClockSchedule schedule;
  schedule.anchor(kAnchor, 0);
  // The reference: the nominal time and rate at each change, in long double.
  long double segmentHost = kAnchor, segmentNominal = 0;
  int64_t segmentPpb = 0;
  size_t next = 0;
  uint64_t previous = 0;
  int64_t lowestPpb = 0, highestPpb = 0;
  for (uint64_t k = 0; k <= 12 * 60; ++k) {
    const uint64_t nominal = pictureDueNs(rate, k);
    // The changes that come before this picture is due, each when it comes.
    while (next < changes.size() && changes[next].hostNs <= schedule.dueNs(nominal)) {
      const Change& c = changes[next++];
      segmentNominal += (c.hostNs - segmentHost) * (1.0L + segmentPpb / 1e9L);
      segmentHost = c.hostNs;
      segmentPpb = c.ppb;
      schedule.follow(c.ppb, c.hostNs);
      lowestPpb = std::min(lowestPpb, c.ppb);
      highestPpb = std::max(highestPpb, c.ppb);
    }
    const uint64_t due = schedule.dueNs(nominal);
    EXPECT_NEAR(static_cast<long double>(due),
                stretched(segmentHost, segmentNominal, segmentPpb, nominal), 2.0L)
        << "picture " << k;
    if (k > 0) {
      const long double interval = due - previous;
      EXPECT_GE(interval, periodOf(rate) / (1 + highestPpb / 1e9L) - 2) << "a burst at picture " << k;
      EXPECT_LE(interval, periodOf(rate) / (1 + lowestPpb / 1e9L) + 2) << "a gap at picture " << k;
    }
    previous = due;
  }
  EXPECT_EQ(next, changes.size()) << "every change came within the run";
}

// A source that hands out what the test queued, one entry a call.
class QueuedLines : public ClockSource {
 public:
  void add(std::optional<int64_t> ppb) {
    std::optional<ClockLine> line;
    if (ppb) line = ClockLine{*ppb, ClockReference::Locked, 0, 0, 0};
    queue_.push_back(line);
  }
  std::optional<ClockLine> newLine() override {
    if (queue_.empty()) return std::nullopt;
    auto line = queue_.front();
    queue_.pop_front();
    return line;
  }

 private:
  std::deque<std::optional<ClockLine>> queue_;
};

TEST(ClockPacerTest, TakesEachLineAtThePictureThatFindsIt) {
  const FrameRate rate{50, 1};
  const uint64_t period = pictureDueNs(rate, 1);  // 20 ms
  constexpr uint64_t kStart = 7 * kSecond;
  QueuedLines lines;
  ClockPacer pacer(&lines);
  EXPECT_EQ(pacer.followedText(), "clock lines 0");

  // Until the first line: the nominal pace from the first call, as RealtimePacer.
  uint64_t due = 0;
  for (uint64_t k = 0; k < 5; ++k) {
    lines.add(std::nullopt);
    due = pacer.hostDueNs(pictureDueNs(rate, k), k == 0 ? kStart : due);
    EXPECT_EQ(due, kStart + k * period) << k;
  }

  // +100 ppm, found 1 ms after picture 4 went: from that moment on the card's rate.
  lines.add(100000);
  const uint64_t found = due + kMs;
  const long double foundNominal = 4 * period + kMs;
  for (uint64_t k = 5; k < 10; ++k) {
    due = pacer.hostDueNs(pictureDueNs(rate, k), k == 5 ? found : due);
    EXPECT_NEAR(static_cast<long double>(due), stretched(found, foundNominal, 100000, k * period), 1.0L) << k;
  }

  // -1000.4 ppm, found by a call made before picture 9's due time (a writer that asks
  // early): it holds from picture 9's due time, which stays where it was.
  lines.add(-1000400);
  const uint64_t nine = due;
  due = pacer.hostDueNs(pictureDueNs(rate, 10), nine - 5 * kMs);
  EXPECT_NEAR(static_cast<long double>(due), stretched(nine, 9 * period, -1000400, 10 * period), 1.0L);

  // A writer 200 ms late gets its pictures at once (due times already past), on the same
  // schedule.
  const uint64_t late = due + 200 * kMs;
  for (uint64_t k = 11; k < 15; ++k) {
    due = pacer.hostDueNs(pictureDueNs(rate, k), late);
    EXPECT_LT(due, late);
    EXPECT_NEAR(static_cast<long double>(due), stretched(nine, 9 * period, -1000400, k * period), 1.0L) << k;
  }
  EXPECT_EQ(pacer.linesTaken(), 2u);
  ASSERT_TRUE(pacer.lastLine().has_value());
  EXPECT_EQ(pacer.lastLine()->ppb, -1000400);
  EXPECT_EQ(pacer.followedText(), "clock lines 2 (last -1000.4 ppm)");

  // A restart puts the picture at the moment given and counts on at the rate followed.
  pacer.restart(pictureDueNs(rate, 15), late);
  EXPECT_EQ(pacer.hostDueNs(pictureDueNs(rate, 15), late), late);
  EXPECT_NEAR(static_cast<long double>(pacer.hostDueNs(pictureDueNs(rate, 16), late)),
              stretched(late, 15 * period, -1000400, 16 * period), 1.0L);
}

TEST(ClockPacerTest, WithoutASourceOrALineThePaceIsNominal) {
  const FrameRate rate{30000, 1001};
  QueuedLines silent;
  ClockPacer none(nullptr), quiet(&silent);
  for (uint64_t k = 0; k < 100; ++k) {
    const uint64_t now = kSecond + (k == 0 ? 0 : pictureDueNs(rate, k - 1));
    EXPECT_EQ(none.hostDueNs(pictureDueNs(rate, k), now), kSecond + pictureDueNs(rate, k)) << k;
    EXPECT_EQ(quiet.hostDueNs(pictureDueNs(rate, k), now), kSecond + pictureDueNs(rate, k)) << k;
  }
  EXPECT_EQ(quiet.linesTaken(), 0u);
  EXPECT_FALSE(quiet.lastLine().has_value());
}

}  // namespace

}  // namespace host
