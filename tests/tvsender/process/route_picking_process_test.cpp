// Route picking seen from outside: the list opening by itself and on signal 30, and the
// route-count lines as AirPlay devices come and go.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include "tests/tvsender/process/caster_harness.h"

namespace castertest {
namespace {

const Json kList = Json::parse(R"({"list":true})");
Json readyItems() { return Json::parse(R"({"items": [{"events": [{"after": 0, "status": "ready"}]}]})"); }

TEST(RoutePickingProcessThreadsTest, ListOpensAboutEightTenthsOfASecondAfterReady) {
  Caster caster({{"http://127.0.0.1/live.m3u8"}, readyItems()});
  caster.waitUntilReady();
  auto ready = std::chrono::steady_clock::now();
  ASSERT_TRUE(caster.child().waitForText("{\"list\":true}\n", testsupport::kPatience));
  // A delay seen from here can only be longer than the caster's: the lower bound holds
  // on any machine. The upper bound is judged below on the caster's own clock.
  EXPECT_GE(std::chrono::steady_clock::now() - ready, 600ms);
  // Nothing else comes: the whole run's lines, once it has been stopped.
  caster.child().signal(SIGTERM);
  testsupport::ChildResult result = caster.child().wait(testsupport::kPatience);
  std::vector<Json> lines = parseLines(result.out);
  ASSERT_EQ(lines.size(), 5u);  // no AirPlay device: the list opens all the same
  EXPECT_EQ(lines[0], Json::parse(R"({"routes":false})"));
  EXPECT_EQ(lines[2], Json::parse(R"({"state":"ready"})"));
  EXPECT_EQ(lines[3], kList);
  EXPECT_EQ(lines[4], Json::parse(R"({"state":"stopped"})"));

  std::vector<Json> journal = caster.journal();
  auto resumed = calls(journal, "signal.resume");
  auto clicks = calls(journal, "button.performClick");
  ASSERT_EQ(resumed.size(), 2u);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_GE(clicks[0]["t"].get<int>() - resumed[1]["t"].get<int>(), 790);
  EXPECT_LE(clicks[0]["t"].get<int>() - resumed[1]["t"].get<int>(), 2500);
  for (const Json& e : journal) EXPECT_FALSE(isEvent(e, "signal") && e["signal"] == 30) << "no pick signal was sent";
}

TEST(RoutePickingProcessThreadsTest, OneListPerPickSignal) {
  Caster caster({{"http://127.0.0.1/live.m3u8"}, readyItems()});
  caster.waitUntilReady();
  ASSERT_TRUE(caster.child().waitForText("{\"list\":true}\n", testsupport::kPatience));
  for (size_t lists = 2; lists <= 4; ++lists) {
    caster.child().signal(30);
    EXPECT_TRUE(caster.waitForStatusWhere([&](const std::vector<Json>& seen) { return count(seen, kList) >= lists; }));
    EXPECT_EQ(count(caster.status(), kList), lists);
  }
  // No more than one each: the whole run's lines, once it has been stopped.
  caster.child().signal(SIGTERM);
  testsupport::ChildResult result = caster.child().wait(testsupport::kPatience);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(count(parseLines(result.out), kList), 4u);
  EXPECT_EQ(calls(caster.journal(), "button.performClick").size(), 4u);
}

// Pick signals that arrive while the main thread is busy are merged into one run of the
// handler, as a dispatch source merges them: one list, however many signals came.
TEST(RoutePickingProcessThreadsTest, PickSignalsWhileTheMainThreadIsBusyGiveOneList) {
  Caster caster({{"http://127.0.0.1/live.m3u8"}, readyItems()});
  caster.waitUntilReady();
  ASSERT_TRUE(caster.child().waitForText("{\"list\":true}\n", testsupport::kPatience));
  caster.control({{"op", "holdMain"}});
  ASSERT_TRUE(caster.waitForJournal([](const Json& e) { return isEvent(e, "main.held"); }));
  for (int i = 0; i < 3; ++i) {
    caster.child().signal(30);
    // Taken by the process before the next one is sent, so the kernel merges none of them
    // (nothing announces that: asked).
    ASSERT_TRUE(testsupport::pollUntil([&] { return !signalPending(caster.child().pid(), 30); }));
  }
  caster.control({{"op", "releaseMain"}});
  ASSERT_EQ(caster.waitForJournalCount([](const Json& e) { return isEvent(e, "signal") && e["signal"] == 30; }, 3), 3u);
  // A signal that comes after the merged run has begun gets a run of its own.
  auto waitForLists = [&](size_t n) {
    EXPECT_TRUE(caster.waitForStatusWhere([&](const std::vector<Json>& seen) { return count(seen, kList) >= n; }));
  };
  waitForLists(2);
  caster.child().signal(30);
  waitForLists(3);
  caster.child().signal(SIGTERM);
  testsupport::ChildResult result = caster.child().wait(testsupport::kPatience);
  EXPECT_EQ(result.exitCode, 0);
  // The first list, one for the three merged signals, one for the last signal.
  EXPECT_EQ(count(parseLines(result.out), kList), 3u);
  EXPECT_EQ(calls(caster.journal(), "button.performClick").size(), 3u);
}

TEST(RoutePickingProcessThreadsTest, RouteCountFollowsTheDevices) {
  Caster caster({{"http://127.0.0.1/live.m3u8"}, readyItems()});
  caster.waitUntilReady();
  auto routeLines = [&] {
    std::vector<Json> out;
    for (const Json& line : caster.status())
      if (line.contains("routes")) out.push_back(line);
    return out;
  };
  auto waitForRoutes = [&](size_t n) {
    caster.waitForStatusWhere([&](const std::vector<Json>& seen) {
      return static_cast<size_t>(std::count_if(seen.begin(), seen.end(), [](const Json& l) { return l.contains("routes"); })) >= n;
    });
    return routeLines();
  };
  const Json kNone = Json::parse(R"({"routes":false})"), kSome = Json::parse(R"({"routes":true})");
  EXPECT_EQ(routeLines(), std::vector<Json>{kNone});
  caster.control({{"op", "addDevice"}});
  EXPECT_EQ(waitForRoutes(2), (std::vector<Json>{kNone, kSome}));
  caster.control({{"op", "addDevice"}});     // still more than one route: no change
  caster.control({{"op", "removeDevice"}});
  caster.control({{"op", "removeDevice"}});  // the last device goes
  EXPECT_EQ(waitForRoutes(3), (std::vector<Json>{kNone, kSome, kNone}));
  // No line for the change that was none: the whole run's lines, once it has been stopped.
  caster.child().signal(SIGTERM);
  testsupport::ChildResult result = caster.child().wait(testsupport::kPatience);
  size_t routes = 0;
  for (const Json& line : parseLines(result.out)) routes += line.contains("routes");
  EXPECT_EQ(routes, 3u);
}

TEST(RoutePickingProcessThreadsTest, ADeviceAtStartIsReported) {
  Json world = readyItems();
  world["devices"] = 1;
  Caster caster({{"http://127.0.0.1/live.m3u8"}, world});
  caster.waitUntilReady();
  EXPECT_EQ(caster.status().front(), Json::parse(R"({"routes":true})"));
}

}  // namespace
}  // namespace castertest
