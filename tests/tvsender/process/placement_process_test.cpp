// Window placement seen from outside: the anchor file's contents against the frame the
// stand-in window was given.
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/tvsender/process/caster_harness.h"

namespace castertest {
namespace {

// Two screens side by side; the first is 900 points high. Items load at once.
Json twoScreens() {
  return Json::parse(R"({
    "screens": [{"x": 0, "y": 0, "width": 1440, "height": 900},
                {"x": 1440, "y": -180, "width": 1920, "height": 1080}],
    "items": [{"events": [{"after": 0, "status": "ready"}]}]
  })");
}

Json frame(double x, double y, double w, double h) { return {{"x", x}, {"y", y}, {"width", w}, {"height", h}}; }
const Json kCentred = frame(702, 432, 36, 36);

// The first placement, made during set-up: {"frame": ..., "centred": bool}.
Json firstPlacement(Caster& caster) {
  auto entry = caster.waitForJournal(
      [](const Json& e) { return isCall(e, "window.setFrame") || isCall(e, "window.center"); });
  if (!entry) return nullptr;
  return {{"frame", (*entry)["frame"]}, {"centred", isCall(*entry, "window.center")}};
}

TEST(PlacementProcessThreadsTest, AnchorFileContents) {
  struct Case {
    const char* what;
    std::optional<std::string> contents;  // none: the anchor path names no file
    Json expected;
    bool centred;
  };
  const Case cases[] = {
      {"the worked example", "100,50,80,36", frame(122, 814, 36, 36), false},
      {"blanks and a final line break", "100, 50, 80, 36\n", frame(122, 814, 36, 36), false},
      {"three numbers", "100,50,80", kCentred, true},
      {"five numbers", "100,50,80,36,7", kCentred, true},
      {"an empty piece", "100,,50,80,36", frame(122, 814, 36, 36), false},
      {"an extra word", "100,50,80,36,left", frame(122, 814, 36, 36), false},
      {"on the second screen", "1600,100,200,50", frame(1682, 750, 36, 50), false},
      {"not UTF-8", "100,50,80,36\xfe", kCentred, true},
      {"infinity", "inf,50,80,36", kCentred, true},
      {"beyond every screen", "-5000,50,80,36", kCentred, true},
      {"no height", "100,50,80,0", kCentred, true},
      {"a negative height", "100,50,80,-36", kCentred, true},
      {"taller than its screen", "100,50,80,1e300", frame(122, 0, 36, 850), false},
      {"an unreadable file", std::nullopt, kCentred, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir anchors;
    if (c.contents) anchors.write("anchor", *c.contents);
    Caster caster({{"http://127.0.0.1/live.m3u8", "", "", anchors.file("anchor")}, twoScreens()});
    Json placed = firstPlacement(caster);
    ASSERT_FALSE(placed.is_null());
    EXPECT_EQ(placed["frame"], c.expected);
    EXPECT_EQ(placed["centred"], c.centred);
    if (!c.centred) {
      auto set = caster.waitForJournal([](const Json& e) { return isCall(e, "window.setFrame"); });
      EXPECT_EQ((*set)["display"], true);
    }
  }
}

TEST(PlacementProcessThreadsTest, NoAnchorCentresAtSetUpAndAtEveryList) {
  Caster caster({{"http://127.0.0.1/live.m3u8"}, twoScreens()});
  caster.waitUntilReady();
  ASSERT_TRUE(caster.waitForJournal([](const Json& e) { return isCall(e, "button.performClick"); }));
  std::vector<Json> journal = caster.journal();
  EXPECT_EQ(calls(journal, "window.center").size(), 2u);
  EXPECT_TRUE(calls(journal, "window.setFrame").empty());
  for (const Json& entry : calls(journal, "window.center")) EXPECT_EQ(entry["frame"], kCentred);
}

TEST(PlacementProcessThreadsTest, ARewrittenFileMovesTheWindowBeforeTheListOpens) {
  TempDir anchors;
  anchors.write("anchor", "100,50,80,36");
  Caster caster({{"http://127.0.0.1/live.m3u8", "", "", anchors.file("anchor")}, twoScreens()});
  caster.waitUntilReady();
  // The list opened on its own 0.8 s after set-up, over the first rectangle.
  ASSERT_TRUE(caster.waitForJournal([](const Json& e) { return isCall(e, "button.performClick"); }));
  anchors.write("anchor", "300,200,40,60\n");
  caster.child().signal(30);
  ASSERT_TRUE(caster.child().waitForLines(5, testsupport::kPatience).size() >= 5);
  // The list line goes out before the click, which follows from the main loop.
  ASSERT_EQ(caster.waitForJournalCount([](const Json& e) { return isCall(e, "button.performClick"); }, 2), 2u);

  std::vector<Json> journal = caster.journal();
  std::vector<Json> sequence;  // placement and clicks, in order
  for (const Json& e : journal)
    if (isCall(e, "window.setFrame") || isCall(e, "button.performClick") || isEvent(e, "signal")) sequence.push_back(e);
  ASSERT_EQ(sequence.size(), 6u);
  EXPECT_EQ(sequence[0]["frame"], frame(122, 814, 36, 36));  // set-up
  EXPECT_EQ(sequence[1]["frame"], frame(122, 814, 36, 36));  // the delayed open
  EXPECT_TRUE(isCall(sequence[2], "button.performClick"));
  EXPECT_TRUE(isEvent(sequence[3], "signal"));
  EXPECT_EQ(sequence[4]["frame"], frame(302, 640, 36, 60));  // moved first...
  EXPECT_TRUE(isCall(sequence[5], "button.performClick"));    // ...then the list opens
}

}  // namespace
}  // namespace castertest
