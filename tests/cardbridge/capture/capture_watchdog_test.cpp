#include "cardbridge/capture/capture_watchdog.h"
#include "cardbridge/capture/heartbeat.h"
#include "cardbridge/status_texts.h"

#include <gtest/gtest.h>

namespace cardbridge {

namespace {

TEST(CaptureWatchdogTest, FiresOnlyAfterMoreThanThreeSeconds) {
  const int64_t last = 1'000'000'000'000;
  EXPECT_FALSE(captureStalled(last, last));
  EXPECT_FALSE(captureStalled(last, last + 2'999'999'999));
  EXPECT_FALSE(captureStalled(last, last + 3'000'000'000));
  EXPECT_TRUE(captureStalled(last, last + 3'000'000'001));
  EXPECT_TRUE(captureStalled(last, last + 60'000'000'000));
  // A sign of life newer than the clock reading (set between the two reads) is no stall.
  EXPECT_FALSE(captureStalled(last, last - 5));
}

TEST(CaptureWatchdogTest, TheMessage) {
  EXPECT_EQ(kWentAwayStatus.size(), 65u);
  EXPECT_EQ(kWentAwayStatus.substr(kWentAwayStatus.size() - 5), "\xE2\x80\xA6\"}");
  EXPECT_EQ(kCaptureWatchdogTickNs, 500'000'000);
}

}  // namespace

}  // namespace cardbridge
