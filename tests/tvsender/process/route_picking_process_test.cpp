// Route picking seen from outside: the list opening by itself and on signal 30, and the
// route-count lines as AirPlay devices come and go.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <thread>

#include "tests/tvsender/process/caster_harness.h"

namespace castertest {
namespace {

const Json kList = Json::parse(R"({"list":true})");
Json readyItems() { return Json::parse(R"({"items": [{"events": [{"after": 0, "status": "ready"}]}]})"); }

size_t count(const std::vector<Json>& lines, const Json& line) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

TEST(RoutePickingProcessThreadsTest, ListOpensAboutEightTenthsOfASecondAfterReady) {
  Caster caster({{"http://127.0.0.1/live.m3u8"}, readyItems()});
  caster.waitUntilReady();
  auto ready = std::chrono::steady_clock::now();
  ASSERT_TRUE(caster.child().waitForText("{\"list\":true}\n", 5s));
  auto seen = std::chrono::steady_clock::now() - ready;
  EXPECT_GE(seen, 600ms);
  EXPECT_LE(seen, 2500ms);
  std::this_thread::sleep_for(300ms);
  std::vector<Json> lines = caster.status();
  ASSERT_EQ(lines.size(), 4u);  // no AirPlay device: the list opens all the same
  EXPECT_EQ(lines[0], Json::parse(R"({"routes":false})"));
  EXPECT_EQ(lines[2], Json::parse(R"({"state":"ready"})"));
  EXPECT_EQ(lines[3], kList);

  std::vector<Json> journal = caster.journal();
  auto resumed = calls(journal, "signal.resume");
  auto clicks = calls(journal, "button.performClick");
  ASSERT_EQ(resumed.size(), 2u);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_GE(clicks[0]["t"].get<int>() - resumed[1]["t"].get<int>(), 790);
  EXPECT_LE(clicks[0]["t"].get<int>() - resumed[1]["t"].get<int>(), 2500);
  for (const Json& e : journal) EXPECT_FALSE(isEvent(e, "signal")) << "no signal was sent";
}

TEST(RoutePickingProcessThreadsTest, OneListPerPickSignal) {
  Caster caster({{"http://127.0.0.1/live.m3u8"}, readyItems()});
  caster.waitUntilReady();
  ASSERT_TRUE(caster.child().waitForText("{\"list\":true}\n", 5s));
  for (size_t lists = 2; lists <= 4; ++lists) {
    caster.child().signal(30);
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (count(caster.status(), kList) < lists && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
    EXPECT_EQ(count(caster.status(), kList), lists);
  }
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(count(caster.status(), kList), 4u);
  EXPECT_EQ(calls(caster.journal(), "button.performClick").size(), 4u);
}

// Whether signal `number` waits, undelivered, for a thread of process `pid` to take it.
bool signalPending(pid_t pid, int number) {
  std::string status = testsupport::readFile("/proc/" + std::to_string(pid) + "/status");
  size_t at = status.find("ShdPnd:");
  if (at == std::string::npos) return false;
  unsigned long long mask = std::stoull(status.substr(at + 7), nullptr, 16);
  return (mask >> (number - 1)) & 1;
}

// Pick signals that arrive while the main thread is busy are merged into one run of the
// handler, as a dispatch source merges them: one list, however many signals came.
TEST(RoutePickingProcessThreadsTest, PickSignalsWhileTheMainThreadIsBusyGiveOneList) {
  Caster caster({{"http://127.0.0.1/live.m3u8"}, readyItems()});
  caster.waitUntilReady();
  ASSERT_TRUE(caster.child().waitForText("{\"list\":true}\n", 5s));
  caster.control({{"op", "holdMain"}});
  ASSERT_TRUE(caster.waitForJournal([](const Json& e) { return isEvent(e, "main.held"); }));
  for (int i = 0; i < 3; ++i) {
    caster.child().signal(30);
    // Taken by the process before the next one is sent, so the kernel merges none of them.
    auto deadline = std::chrono::steady_clock::now() + testsupport::kPatience;
    while (signalPending(caster.child().pid(), 30) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    ASSERT_FALSE(signalPending(caster.child().pid(), 30));
  }
  caster.control({{"op", "releaseMain"}});
  auto delivered = [&] {
    size_t n = 0;
    for (const Json& e : caster.journal()) n += isEvent(e, "signal") && e["signal"] == 30;
    return n;
  };
  auto deadline = std::chrono::steady_clock::now() + testsupport::kPatience;
  while (delivered() < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(delivered(), 3u);
  // A signal that comes after the merged run has begun gets a run of its own.
  auto waitForLists = [&](size_t n) {
    while (count(caster.status(), kList) < n && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
  };
  waitForLists(2);
  caster.child().signal(30);
  waitForLists(3);
  caster.child().signal(SIGTERM);
  testsupport::ChildResult result = caster.child().wait(5s);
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
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (routeLines().size() < n && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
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
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(routeLines().size(), 3u);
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
