/*
 * Checks arithmetic on rational times, value over timescale, together with the special kinds:
 * invalid, indefinite and the two infinities. Most tests are tables whose rows go through
 * expectSame(), which compares kinds first and amounts second. Results may therefore come back on
 * another timescale, as long as they mean the same time.
 */
#include "tvsender/platform/media_time.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tvsender::platform {
namespace {

MediaTime T(int64_t value, int32_t timescale = 600) { return MediaTime::make(value, timescale); }
const MediaTime kInvalid = MediaTime::invalid();
const MediaTime kIndefinite = MediaTime::indefiniteTime();
const MediaTime kPlusInf = MediaTime::positiveInfinity();
const MediaTime kMinusInf = MediaTime::negativeInfinity();

// Equal as times and of the same kind.
void expectSame(const MediaTime& a, const MediaTime& b, const char* what) {
  EXPECT_EQ(a.valid, b.valid) << what;
  EXPECT_EQ(a.indefinite, b.indefinite) << what;
  EXPECT_EQ(a.infinity, b.infinity) << what;
  // Amounts count for numeric times alone; for the other kinds the three flags above settle it.
  // compare() is used because 2/1 and 1200/600 are the same time with different fields.
  if (isNumeric(a) && isNumeric(b)) {
    EXPECT_EQ(compare(a, b), 0) << what;
  }
}

TEST(MediaTime, FromSecondsRoundsToTheTimescale) {
  expectSame(timeFromSeconds(3.0, 600), T(1800), "3 s");
  EXPECT_EQ(timeFromSeconds(3.0, 600).value, 1800);
  EXPECT_EQ(timeFromSeconds(3.0, 600).timescale, 600);
  // Rounds to the nearest tick, the same way on both sides of zero: 0.0012 * 600 = 0.72 gives 1,
  // and -0.72 gives -1. Truncation would give 0 for both.
  EXPECT_EQ(timeFromSeconds(0.0012, 600).value, 1);   // 0.72 ticks
  EXPECT_EQ(timeFromSeconds(-0.0012, 600).value, -1);
  EXPECT_EQ(timeFromSeconds(1.0 / 3, 600).value, 200);
  expectSame(timeFromSeconds(NAN, 600), kInvalid, "NaN");
  expectSame(timeFromSeconds(INFINITY, 600), kPlusInf, "+inf");
  expectSame(timeFromSeconds(-INFINITY, 600), kMinusInf, "-inf");
  // The tick count does not fit in 64 bits, so the result becomes an infinity and not a wrapped
  // number.
  expectSame(timeFromSeconds(1e300, 600), kPlusInf, "overflow");
  expectSame(timeFromSeconds(1.0, 0), kInvalid, "no timescale");
  EXPECT_FALSE(MediaTime::make(1, -5).valid);
}

TEST(MediaTime, NumericAndSeconds) {
  EXPECT_TRUE(isNumeric(T(0)));
  EXPECT_FALSE(isNumeric(kInvalid));
  EXPECT_FALSE(isNumeric(kIndefinite));
  EXPECT_FALSE(isNumeric(kPlusInf));
  EXPECT_FALSE(isNumeric(kMinusInf));
  EXPECT_DOUBLE_EQ(seconds(T(1800)), 3.0);
  EXPECT_DOUBLE_EQ(seconds(T(-1, 4)), -0.25);
  // NaN is unequal to itself, so these two need isnan() where the infinities can use EXPECT_EQ.
  EXPECT_TRUE(std::isnan(seconds(kInvalid)));
  EXPECT_TRUE(std::isnan(seconds(kIndefinite)));
  EXPECT_EQ(seconds(kPlusInf), INFINITY);
  EXPECT_EQ(seconds(kMinusInf), -INFINITY);
}

TEST(MediaTime, SubtractAndRangeEnd) {
  struct Case {
    MediaTime a, b, difference, sum;
    const char* what;
  };
  // Each pair is used twice: as a - b, and as a range starting at a and lasting b. With 90/1 and
  // 58200/600, 90 s is 54000 ticks, giving -4200 and 112200. Infinities of the same sign cancel to
  // invalid when subtracted, and opposite ones do when added.
  const Case cases[] = {
      {T(6000), T(1800), T(4200), T(7800), "same timescale"},
      {T(1, 3), T(1, 2), T(-1, 6), T(5, 6), "mixed timescales stay exact"},
      {T(90, 1), T(58200), T(-4200), T(112200), "600 and 1"},
      {kInvalid, T(1), kInvalid, kInvalid, "invalid left"},
      {T(1), kInvalid, kInvalid, kInvalid, "invalid right"},
      {kIndefinite, T(1), kIndefinite, kIndefinite, "indefinite"},
      {T(1), kIndefinite, kIndefinite, kIndefinite, "indefinite right"},
      {kPlusInf, T(5), kPlusInf, kPlusInf, "+inf and a number"},
      {T(5), kPlusInf, kMinusInf, kPlusInf, "a number and +inf"},
      {kPlusInf, kPlusInf, kInvalid, kPlusInf, "+inf and +inf"},
      {kPlusInf, kMinusInf, kPlusInf, kInvalid, "+inf and -inf"},
      {T(INT64_MAX, 1), T(-1, 1), kPlusInf, T(INT64_MAX - 1, 1), "overflow becomes infinity"},
  };
  for (const Case& c : cases) {
    expectSame(subtract(c.a, c.b), c.difference, c.what);
    expectSame(rangeEnd({c.a, c.b}), c.sum, c.what);
  }
}

TEST(MediaTime, MaximumFollowsTheTimeOrder) {
  struct Case {
    MediaTime a, b, expected;
    const char* what;
  };
  // From earliest to latest the order is negative infinity, numbers, indefinite, positive
  // infinity, invalid. In the second row 2/1 equals 1200/600, so it beats 1199/600 despite its
  // smaller value field.
  const Case cases[] = {
      {T(600), T(1200), T(1200), "numbers"},
      {T(2, 1), T(1199), T(2, 1), "numbers on different timescales"},
      {T(-5), kMinusInf, T(-5), "-inf is earliest"},
      {T(1LL << 40), kIndefinite, kIndefinite, "indefinite after numbers"},
      {kIndefinite, kPlusInf, kPlusInf, "+inf after indefinite"},
      {kPlusInf, kInvalid, kInvalid, "invalid after everything"},
  };
  for (const Case& c : cases) {
    expectSame(maximum(c.a, c.b), c.expected, c.what);
    // Swapped arguments must give the same answer, so the result cannot depend on which side comes
    // first.
    expectSame(maximum(c.b, c.a), c.expected, c.what);
  }
  EXPECT_EQ(compare(T(1, 2), T(300)), 0);
}

}  // namespace
}  // namespace tvsender::platform
