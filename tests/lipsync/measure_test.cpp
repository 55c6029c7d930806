// `lipsync measure` on synthetic capture streams whose offset is known: the sound early or
// late by whole and part frames, pictures passed on only every few frames (so the first
// flash picture is missed), other picture sizes, a tone under the clicks, a click or a
// flash missing, and a rate that is not a whole number.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "lipsync/measure.h"
#include "tests/lipsync/synthetic_capture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace lipsync {

namespace {

using nlohmann::json;
using testing::CaptureScene;

struct Measured {
  MeasureResult result;
  std::vector<json> lines;  // results, then the summary
  std::string statuses;
};

Measured measure(const std::string& stream, const MeasureOptions& options = {}) {
  testsupport::TempDir dir("lipsync-test");
  const std::string in = dir.write("capture.bin", stream);
  const int inFd = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
  const int outFd = ::open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  const int statusFd = ::open(dir.file("status").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  Measured m;
  m.result = measureStream(options, inFd, outFd, statusFd);
  ::close(inFd);
  ::close(outFd);
  ::close(statusFd);
  for (const std::string& line : testsupport::splitLines(testsupport::readFile(dir.file("out")))) {
    m.lines.push_back(json::parse(line));
  }
  m.statuses = testsupport::readFile(dir.file("status"));
  return m;
}

// Where flash m (from 0) was played, in ms: the first sample of picture every x (m + 1).
double playedMs(const CaptureScene& s, uint64_t m) {
  const uint64_t picture = s.every * (m + 1);
  return static_cast<double>(picture * 48000 * s.rate.den / s.rate.num) / 48.0;
}

struct Case {
  const char* name;
  CaptureScene scene;
  std::vector<std::optional<double>> offsets;  // per flash, ms; none: no click found
  size_t clicksAlone = 0;
  bool withinFrame = true;
};

std::vector<Case> cases() {
  std::vector<Case> all;
  auto add = [&](const char* name, auto change, std::vector<std::optional<double>> offsets,
                 size_t clicksAlone = 0, bool within = true) {
    Case c{name, CaptureScene{}, {}, clicksAlone, within};
    change(c.scene);
    c.offsets = std::move(offsets);
    all.push_back(std::move(c));
  };
  const std::vector<std::optional<double>> five = {0, 0, 0, 0, 0};
  add("in step", [](CaptureScene&) {}, five);
  add("sound one frame late", [](CaptureScene& s) { s.soundDelay = 960; },
      {20, 20, 20, 20, 20});
  add("sound one frame early", [](CaptureScene& s) { s.soundDelay = -960; },
      {-20, -20, -20, -20, -20});
  add("sound a frame and a half late", [](CaptureScene& s) { s.soundDelay = 1440; },
      {30, 30, 30, 30, 30}, 0, false);
  add("every other picture, first flash pictures unseen",
      [](CaptureScene& s) { s.cadence = 2, s.phase = 1; }, five);
  add("every third picture, sound 7 ms late",
      [](CaptureScene& s) { s.cadence = 3, s.phase = 2, s.soundDelay = 336; },
      {7, 7, 7, 7, 7});
  add("half-size pictures with greys off by rounding",
      [](CaptureScene& s) { s.width = 32, s.height = 18, s.levelError = -3; }, five);
  add("quiet tone under the clicks, sound 10 ms late",
      [](CaptureScene& s) { s.tone = 3000, s.soundDelay = 480; }, {10, 10, 10, 10, 10});
  add("a click missing", [](CaptureScene& s) { s.silentFlashes = {2}; },
      {0, 0, std::nullopt, 0, 0});
  add("a flash missing", [](CaptureScene& s) { s.darkFlashes = {1}; }, {0, 0, 0, 0}, 1);
  add("29.97 a second, every other picture, sound 32.5 ms late",
      [](CaptureScene& s) {
        s.rate = {30000, 1001}, s.every = 30, s.frames = 180, s.cadence = 2, s.phase = 1;
        s.soundDelay = 1560;
      },
      {32.5, 32.5, 32.5, 32.5, 32.5});
  return all;
}

TEST(MeasureTest, FindsTheKnownOffsetOfEveryPair) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const Measured m = measure(testing::captureStream(c.scene));
    ASSERT_TRUE(m.result.ok) << m.result.message;
    ASSERT_FALSE(m.lines.empty());
    const json summary = m.lines.back();
    std::vector<json> results(m.lines.begin(), m.lines.end() - 1);

    // Flash results in the order played, each at its picture's first sample.
    std::vector<std::optional<double>> offsets;
    size_t flash = 0, clicksAlone = 0;
    for (const json& r : results) {
      if (r["pictureMs"].is_null()) {
        ++clicksAlone;
        continue;
      }
      while (c.scene.darkFlashes.count(flash)) ++flash;
      EXPECT_NEAR(r["pictureMs"].get<double>(), playedMs(c.scene, flash), 0.03) << r;
      ++flash;
      offsets.push_back(r.contains("offsetMs") ? std::optional(r["offsetMs"].get<double>())
                                               : std::nullopt);
    }
    ASSERT_EQ(offsets.size(), c.offsets.size()) << m.lines.size();
    for (size_t i = 0; i < offsets.size(); ++i) {
      ASSERT_EQ(offsets[i].has_value(), c.offsets[i].has_value()) << i;
      if (offsets[i]) {
        EXPECT_NEAR(*offsets[i], *c.offsets[i], 0.03) << i;
      }
    }
    EXPECT_EQ(clicksAlone, c.clicksAlone);
    EXPECT_EQ(summary["clicksAlone"], c.clicksAlone);
    EXPECT_EQ(summary["withinFrame"], c.withinFrame) << summary;
    EXPECT_EQ(summary["mode"], "Test");
  }
}

TEST(MeasureTest, SummarisesTheRunAndPassesTheStatusesOn) {
  CaptureScene s;
  s.silentFlashes = {4};
  s.soundDelay = 480;
  const Measured m = measure(testing::captureStream(s));
  ASSERT_TRUE(m.result.ok);
  EXPECT_EQ(m.result.pairs, 4u);
  EXPECT_EQ(m.lines.back().dump(),
            R"({"clicksAlone":0,"driftMs":0.0,"earlyMedianMs":10.0,"firstMs":10.0,"flashesAlone":1,)"
            R"("frameMs":20.0,"lateMedianMs":10.0,"maxMs":10.0,"medianMs":10.0,"minMs":10.0,"mode":"Test",)"
            R"("pairs":4,)"
            R"("summary":true,"withinFrame":true,"worstMs":10.0})");
  EXPECT_EQ(m.lines.front().dump(),
            R"({"offsetFrames":0.5,"offsetMs":10.0,"pictureMs":1000.0,"soundMs":1010.0})");
  EXPECT_EQ(m.statuses,
            "{\"state\":\"running\"}\n{\"state\":\"signal\",\"mode\":\"Test\",\"width\":64,\"height\":36}\n");
}

TEST(MeasureTest, TheModeIsCopiedAsTheCaptureNamedIt) {
  // The latest status that names a mode wins; its JSON escapes stay as they were.
  const std::string stream =
      testing::outPacket(wire::kStatus, R"({"state":"signal","mode":"Old","width":64,"height":36})") +
      testing::outPacket(wire::kStatus, R"({"state":"signal","mode":"Q\"uoted\\","width":64,"height":36})") +
      testing::outPacket(wire::kStatus, R"({"state":"nosignal"})");
  const Measured m = measure(stream);
  ASSERT_TRUE(m.result.ok);
  ASSERT_EQ(m.lines.size(), 1u);
  EXPECT_EQ(m.lines[0]["mode"], "Q\"uoted\\");
}

TEST(MeasureTest, RateGivenOnTheCommandLineSetsThePeriod) {
  // Told 25 a second while the frames bring 50 a second's sound: a flash first seen on its
  // second picture, 20 ms after it began, is put back a whole 40 ms period, and the
  // offsets say so.
  CaptureScene s;
  s.cadence = 2, s.phase = 1;
  MeasureOptions options;
  options.rate = host::FrameRate{25, 1};
  const Measured m = measure(testing::captureStream(s), options);
  ASSERT_TRUE(m.result.ok);
  EXPECT_EQ(m.lines.back()["frameMs"], 40.0);
  EXPECT_EQ(m.lines.back()["medianMs"], 20.0);
}

TEST(MeasureTest, ABrokenStreamStillReportsWhatWasFoundThenFails) {
  CaptureScene s;
  std::string stream = testing::captureStream(s);
  stream.resize(stream.size() - 100);  // cut inside the last packet
  const Measured m = measure(stream);
  EXPECT_FALSE(m.result.ok);
  EXPECT_NE(m.result.message.find("the stream ends inside"), std::string::npos) << m.result.message;
  ASSERT_FALSE(m.lines.empty());
  EXPECT_EQ(m.lines.back()["pairs"], 5);
}

TEST(MeasureTest, NoSoundMeansNothingCanBePlaced) {
  // Pictures only: flashes cannot be put on the sound's clock, so none is reported.
  std::string stream;
  for (int k = 0; k < 60; ++k) {
    const uint8_t grey = k == 30 ? 255 : kDarkLevel;
    stream += testing::outPacket(wire::kCaptureVideo, std::string(16 * 4, static_cast<char>(grey)), 4, 4);
  }
  const Measured m = measure(stream);
  ASSERT_TRUE(m.result.ok);
  ASSERT_EQ(m.lines.size(), 1u);
  EXPECT_EQ(m.lines[0]["pairs"], 0);
  EXPECT_TRUE(m.lines[0]["medianMs"].is_null());
  EXPECT_EQ(m.lines[0]["withinFrame"], false);
}

}  // namespace

}  // namespace lipsync
