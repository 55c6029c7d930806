/*
 * Checks when playback should jump towards the live edge, and where to. The target is the end of
 * the last seekable range less the 3 s live offset, but no earlier than that range's start. A jump
 * is due when the current time is more than 5 s away from it on either side, and times that are
 * not usable give no target.
 */
#include "tvsender/live_edge.h"

#include <gtest/gtest.h>

namespace tvsender {
namespace {

using platform::MediaTime;
using platform::TimeRange;

MediaTime S(double seconds) { return platform::timeFromSeconds(seconds, 600); }

TEST(LiveEdge, SeeksOnlyWhenDriftExceedsFiveSeconds) {
  struct Case {
    const char* what;
    std::vector<TimeRange> seekable;
    MediaTime current;
    std::optional<double> target;  // seconds
  };
  // With a range of 0 to 100 s the target is 100 - 3 = 97. At 92 s the drift is exactly 5 s and
  // nothing happens; 55199/600 is one tick earlier, about 91.998 s, and seeks. For the range
  // starting at 50 and lasting 2 s, 52 - 3 = 49 lies before the start, so 50 is used.
  const Case cases[] = {
      {"10 s behind the end", {{S(0), S(100)}}, S(90), 97.0},
      {"7 s behind: drift 4 s", {{S(0), S(100)}}, S(93), std::nullopt},
      {"drift of exactly 5 s", {{S(0), S(100)}}, S(92), std::nullopt},
      {"drift just over 5 s", {{S(0), S(100)}}, MediaTime::make(55199, 600), 97.0},
      {"ahead of the target", {{S(0), S(100)}}, S(103), 97.0},
      {"only the last range counts", {{S(0), S(10)}, {S(500), S(100)}}, S(90), 597.0},
      {"range shorter than the offset: its start", {{S(50), S(2)}}, S(40), 50.0},
      {"no range", {}, S(0), std::nullopt},
      {"end not numeric", {{S(0), MediaTime::indefiniteTime()}}, S(0), std::nullopt},
      {"infinite end", {{S(0), MediaTime::positiveInfinity()}}, S(0), std::nullopt},
      {"current time invalid", {{S(0), S(100)}}, MediaTime::invalid(), std::nullopt},
      {"current time indefinite", {{S(0), S(100)}}, MediaTime::indefiniteTime(), std::nullopt},
      {"current time at -infinity", {{S(0), S(100)}}, MediaTime::negativeInfinity(), 97.0},
  };
  for (const Case& c : cases) {
    auto target = liveEdgeSeekTarget(c.seekable, c.current);
    // A mismatch ends the test here, so c.target is known to hold a value when it is dereferenced
    // below.
    ASSERT_EQ(target.has_value(), c.target.has_value()) << c.what;
    if (target) {
      EXPECT_DOUBLE_EQ(platform::seconds(*target), *c.target) << c.what;
    }
  }
  EXPECT_EQ(platform::seconds(liveOffset()), 3.0);
  EXPECT_EQ(liveOffset().value, 1800);
  EXPECT_EQ(liveOffset().timescale, 600);
}

}  // namespace
}  // namespace tvsender
