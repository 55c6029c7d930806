#include "host/frame_rate.h"

#include <gtest/gtest.h>

#include <vector>

namespace host {

namespace {

TEST(FrameRateTest, ParsesFractionsAndWholeNumbers) {
  struct Case {
    const char* text;
    bool ok;
    uint64_t num, den;
  };
  const std::vector<Case> cases = {
      {"30000/1001", true, 30000, 1001}, {"25", true, 25, 1},        {"25/1", true, 25, 1},
      {"1000000/1", true, 1000000, 1},   {"1/1000000", true, 1, 1000000},
      {"0", false, 0, 0},                {"25/0", false, 0, 0},      {"1000001", false, 0, 0},
      {"", false, 0, 0},                 {"/25", false, 0, 0},       {"25/", false, 0, 0},
      {"29.97", false, 0, 0},            {"-25", false, 0, 0},       {"25/1/1", false, 0, 0},
      {" 25", false, 0, 0},              {"99999999999999999999", false, 0, 0},
  };
  for (const auto& c : cases) {
    const auto rate = parseFrameRate(c.text);
    ASSERT_EQ(rate.has_value(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(rate->num, c.num) << c.text;
      EXPECT_EQ(rate->den, c.den) << c.text;
    }
  }
}

TEST(SoundScheduleTest, NtscRateAlternatesWithoutDrift) {
  // 48000 x 1001 / 30000 = 1601.6 sample frames a picture.
  SoundSchedule schedule({30000, 1001});
  const std::vector<uint64_t> expected = {1601, 1602, 1601, 1602, 1602,
                                          1601, 1602, 1601, 1602, 1602};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(schedule.next(), expected[i]) << i;
}

// After n pictures exactly floor(n x 48000 x den / num) sample frames have been handed
// out, and no picture gets more than one sample frame above its share.
TEST(SoundScheduleTest, TotalsAreExactForEveryRate) {
  const std::vector<FrameRate> rates = {{30000, 1001}, {24000, 1001}, {60000, 1001}, {25, 1},
                                        {50, 1},       {7, 3},        {1000000, 1},  {1, 1000000},
                                        {999983, 999979}};
  for (const auto rate : rates) {
    SoundSchedule schedule(rate);
    const uint64_t low = kSoundRate * rate.den / rate.num;
    uint64_t total = 0;
    for (uint64_t n = 1; n <= 100000; ++n) {
      const uint64_t step = schedule.next();
      ASSERT_GE(step, low) << rate.num << "/" << rate.den << " picture " << n;
      ASSERT_LE(step, low + 1) << rate.num << "/" << rate.den << " picture " << n;
      total += step;
      const auto exact = static_cast<uint64_t>(static_cast<unsigned __int128>(n) * kSoundRate *
                                               rate.den / rate.num);
      ASSERT_EQ(total, exact) << rate.num << "/" << rate.den << " after " << n;
    }
  }
}

TEST(FrameRateTest, PicturesAreDueOnAnAbsoluteSchedule) {
  EXPECT_EQ(pictureDueNs({25, 1}, 0), 0u);
  EXPECT_EQ(pictureDueNs({25, 1}, 1), 40000000u);
  EXPECT_EQ(pictureDueNs({30000, 1001}, 3), 100100000u);
  // An hour of 59.94: still exact, no rounding carried over from picture to picture.
  EXPECT_EQ(pictureDueNs({60000, 1001}, 215784), 3599996400000u);
  // Huge products stay exact in the middle and saturate beyond what 64 bits hold.
  EXPECT_EQ(pictureDueNs({1, 1000000}, 1000), 1000000000000000000u);
  EXPECT_EQ(pictureDueNs({1, 1000000}, 1000000), UINT64_MAX);
}

}  // namespace

}  // namespace host
