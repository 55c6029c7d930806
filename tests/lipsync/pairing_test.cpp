// Pairing flashes with clicks, when results are settled, the run's figures and the exact
// text of the lines.
#include <gtest/gtest.h>

#include "lipsync/offset_summary.h"
#include "lipsync/pairing.h"
#include "lipsync/report_lines.h"

namespace lipsync {

namespace {

// 960 is the picture period in sample frames, 50 pictures a second at 48000, so an offset of 480
// prints as 10.00 ms and 0.50 frames.
std::string texts(const std::vector<Pairing>& results) {
  std::string all;
  for (const Pairing& p : results) all += pairingLine(p, 960) + "\n";
  return all;
}

TEST(PairerTest, EachFlashTakesTheNearestFreeClickWithinTheWindow) {
  struct Case {
    const char* name;
    std::vector<double> flashes, clicks;
    std::string expected;
  };
  // The distances behind the table: clicks at 47040 and 49440 lie 960 and 1440 from their flash,
  // 9601 is one past the window, and 52000 is 4000 from the first flash but 5600 from the second.
  const Case cases[] = {
      {"one each", {48000}, {48480},
       "{\"pictureMs\":1000.00,\"soundMs\":1010.00,\"offsetMs\":10.00,\"offsetFrames\":0.50}\n"},
      {"the nearer of two clicks; the other is alone", {48000}, {47040, 48960 + 480},
       "{\"pictureMs\":1000.00,\"soundMs\":980.00,\"offsetMs\":-20.00,\"offsetFrames\":-1.00}\n"
       "{\"pictureMs\":null,\"soundMs\":1030.00}\n"},
      {"beyond the window", {48000}, {48000 + 9601},
       "{\"pictureMs\":1000.00,\"soundMs\":null}\n{\"pictureMs\":null,\"soundMs\":1200.02}\n"},
      {"two flashes, one click: the nearer flash takes it", {48000, 57600}, {52000},
       "{\"pictureMs\":1000.00,\"soundMs\":1083.33,\"offsetMs\":83.33,\"offsetFrames\":4.17}\n"
       "{\"pictureMs\":1200.00,\"soundMs\":null}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pairer p(9600, 0);  // 200 ms either side
    for (double f : c.flashes) p.flash(f);
    for (double k : c.clicks) p.click(k);
    EXPECT_EQ(texts(p.finish()), c.expected);
    EXPECT_EQ(texts(p.finish()), "");  // each marker once
  }
}

TEST(PairerTest, ResultsComeOutOnlyWhenNothingLaterCanChangeThem) {
  Pairer p(9600, 4800);
  p.flash(48000);
  EXPECT_TRUE(p.settle(48000 + 9599).empty());  // a click may still come
  p.click(57000);
  // At 57600 the window after the flash has passed, so the pair is final. The click, 9000 after
  // the flash, did not settle it any earlier.
  const auto pair = p.settle(48000 + 9600);
  ASSERT_EQ(pair.size(), 1u);
  EXPECT_EQ(pair[0].sound, 57000);

  // A click alone waits the window and the lag: a flash may still be found for it.
  p.click(100000);
  // This is 114399, one short of the click's own limit of 100000 + 9600 + 4800.
  EXPECT_TRUE(p.settle(100000 + 9600 + 4799).empty());
  p.flash(100000 + 9000);  // found late: its first pictures were not passed on
  EXPECT_TRUE(p.settle(100000 + 9600 + 4800).empty());  // the flash is not settled yet
  // The flash's window ends at 118600. The click 9000 before it was held past its own limit to be
  // paired, not reported alone.
  const auto late = p.settle(100000 + 9000 + 9600);
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(late[0].picture, 109000);
  EXPECT_EQ(late[0].sound, 100000);

  p.click(200000);
  EXPECT_EQ(texts(p.settle(200000 + 9600 + 4800)), "{\"pictureMs\":null,\"soundMs\":4166.67}\n");
}

TEST(OffsetSummaryTest, FiguresOfARun) {
  OffsetSummary none;
  EXPECT_FALSE(none.figures());

  OffsetSummary one;
  // A single offset serves as both halves, so the drift is 0.
  one.add(-3);
  const OffsetFigures f1 = *one.figures();
  EXPECT_EQ(f1.first, -3);
  EXPECT_EQ(f1.median, -3);
  EXPECT_EQ(f1.earlyMedian, -3);
  EXPECT_EQ(f1.lateMedian, -3);
  EXPECT_EQ(f1.drift, 0);

  OffsetSummary run;
  // Sorted these are -40, 8, 10, 11, 12, 30, 99, so the median is 11. The worst is the value
  // farthest from zero, with its sign kept.
  for (double v : {10, 12, 8, 99, 30, -40, 11}) run.add(v);
  const OffsetFigures f = *run.figures();
  EXPECT_EQ(f.first, 10);
  EXPECT_EQ(f.median, 11);
  EXPECT_EQ(f.worst, 99);
  EXPECT_EQ(f.min, -40);
  EXPECT_EQ(f.max, 99);
  EXPECT_EQ(f.earlyMedian, 10);  // 10, 12, 8; the middle one, 99, in neither half
  EXPECT_EQ(f.lateMedian, 11);   // 30, -40, 11
  EXPECT_EQ(f.drift, 1);

  OffsetSummary even;
  // With an even count the two middle values are averaged, (1 + 2) / 2, and no value is left out
  // of the halves: 1 and -50 give -24.5, 4 and 2 give 3.
  for (double v : {1, -50, 4, 2}) even.add(v);
  EXPECT_EQ(even.figures()->median, 1.5);
  EXPECT_EQ(even.figures()->worst, -50);
  EXPECT_EQ(even.figures()->drift, 3 - (-24.5));
}

TEST(ReportLinesTest, SummaryWithAndWithoutPairs) {
  SummaryFacts facts;
  facts.mode = "1080p60";
  facts.frameMs = 1000.0 / 60;
  facts.pairs = 3;
  facts.flashesAlone = 1;
  facts.clicksAlone = 2;
  // By position: first, median, worst, min, max, early median, late median, drift. The median of
  // -0.001 must print without a minus sign. The worst, 16.67, exceeds the unrounded frame of
  // 16.666..., so withinFrame is false although both print alike.
  facts.figures = OffsetFigures{16.0, -0.001, -16.67, -16.67, 16.0, 10, 12.5, 2.5};
  EXPECT_EQ(summaryLine(facts),
            "{\"summary\":true,\"mode\":\"1080p60\",\"frameMs\":16.67,\"pairs\":3,\"flashesAlone\":1,"
            "\"clicksAlone\":2,\"firstMs\":16.00,\"medianMs\":0.00,\"worstMs\":-16.67,"
            "\"minMs\":-16.67,\"maxMs\":16.00,\"earlyMedianMs\":10.00,\"lateMedianMs\":12.50,\"driftMs\":2.50,\"withinFrame\":false}");
  facts.figures->worst = -16.6;
  EXPECT_NE(summaryLine(facts).find("\"withinFrame\":true"), std::string::npos);

  // Without figures withinFrame is false, while the figures themselves become null.
  facts.figures.reset();
  facts.pairs = 0;
  EXPECT_EQ(summaryLine(facts),
            "{\"summary\":true,\"mode\":\"1080p60\",\"frameMs\":16.67,\"pairs\":0,\"flashesAlone\":1,"
            "\"clicksAlone\":2,\"firstMs\":null,\"medianMs\":null,\"worstMs\":null,"
            "\"minMs\":null,\"maxMs\":null,\"earlyMedianMs\":null,\"lateMedianMs\":null,\"driftMs\":null,\"withinFrame\":false}");
}

}  // namespace

}  // namespace lipsync
