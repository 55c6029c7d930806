// The orderly ends seen from outside: the terminate signal, the owner going away, an owner
// that never existed and the window closing, each with "stopped" and exit status 0.
#include <algorithm>

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>


#include "tests/tvsender/process/caster_harness.h"

namespace castertest {
namespace {

const Json kStopped = Json::parse(R"({"state":"stopped"})");
bool isTick(const Json& e) { return isEvent(e, "timer.tick"); }
Json readyItems() { return Json::parse(R"({"items": [{"events": [{"after": 0, "status": "ready"}]}]})"); }

// The stopped line is the last one, written after the pause.
void expectOrderlyEnd(Caster& caster, const testsupport::ChildResult& result) {
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.termSignal, 0);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");  // the caster writes nothing there (nor does a clean sanitizer)
  std::vector<Json> lines = parseLines(result.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), kStopped);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), kStopped), 1);
  // The world's own background thread may still journal an item change after the
  // terminate request, so look for the request and the pause in order rather than at the end.
  std::vector<Json> journal = caster.journal();
  auto terminate = std::find_if(journal.begin(), journal.end(),
                                [](const Json& e) { return isCall(e, "application.terminate"); });
  ASSERT_NE(terminate, journal.end());
  auto pause = std::find_if(terminate, journal.end(),
                            [](const Json& e) { return isCall(e, "player.pause"); });
  EXPECT_NE(pause, journal.end());
  EXPECT_EQ(std::count_if(journal.begin(), journal.end(),
                          [](const Json& e) { return isCall(e, "application.terminate"); }),
            1);
}

TEST(ShutdownProcessThreadsTest, TerminateSignalStops) {
  Caster caster({{"http://127.0.0.1/live.m3u8"}, readyItems()});
  caster.waitUntilReady();
  caster.child().signal(SIGTERM);
  expectOrderlyEnd(caster, caster.child().wait(testsupport::kPatience));
}

TEST(ShutdownProcessThreadsTest, OwnerEndingWithoutASignalEndsTheCaster) {
  testsupport::ChildOptions sleeper;
  sleeper.args = {"60"};
  testsupport::Child owner("/bin/sleep", sleeper);
  Caster caster({{"http://127.0.0.1/live.m3u8", std::to_string(owner.pid()), "unused"}, readyItems()});
  caster.waitUntilReady();
  // Still there after a few ticks of the owner watch while the owner lives.
  ASSERT_EQ(caster.waitForJournalCount(isTick, 2), 2u);
  EXPECT_TRUE(calls(caster.journal(), "application.terminate").empty());
  EXPECT_EQ(caster.child().out().find("stopped"), std::string::npos);
  owner.signal(SIGKILL);
  owner.wait();
  std::vector<Json> before = caster.journal();
  const auto ticksBefore = std::count_if(before.begin(), before.end(), isTick);
  testsupport::ChildResult result = caster.child().wait(testsupport::kPatience);
  expectOrderlyEnd(caster, result);
  // Ended by the next tick: at most the one under way when the owner went saw it alive.
  std::vector<Json> after = caster.journal();
  EXPECT_LE(std::count_if(after.begin(), after.end(), isTick), ticksBefore + 1);
}

// A host that has ended but that nobody has reaped yet still answers kill(pid, 0); the
// caster follows the process itself, so it ends as it does for an ended owner.
TEST(ShutdownProcessThreadsTest, OwnerThatEndedUnreapedEndsTheCaster) {
  pid_t host = fork();
  ASSERT_GE(host, 0);
  if (host == 0) {
    pause();
    _exit(0);
  }
  Caster caster({{"http://127.0.0.1/live.m3u8", std::to_string(host)}, readyItems()});
  caster.waitUntilReady();
  ASSERT_EQ(kill(host, SIGKILL), 0);
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(host), &info, WEXITED | WNOWAIT), 0);  // a zombie now
  ASSERT_EQ(kill(host, 0), 0);
  testsupport::ChildResult result = caster.child().wait(testsupport::kPatience);
  waitpid(host, nullptr, 0);
  expectOrderlyEnd(caster, result);
}

TEST(ShutdownProcessThreadsTest, OwnerThatNamesNoProcessEndsAtTheFirstTick) {
  Caster caster({{"http://127.0.0.1/live.m3u8", "2147483647"}, readyItems()});
  caster.waitUntilReady();
  auto ready = std::chrono::steady_clock::now();
  testsupport::ChildResult result = caster.child().wait(testsupport::kPatience);
  // Not before the first tick (2 s, kOwnerWatchSeconds: a lower bound holds on any
  // machine), and at that tick, which leaves no journal entry as it ends the caster.
  EXPECT_GE(std::chrono::steady_clock::now() - ready, 1500ms);
  expectOrderlyEnd(caster, result);
  std::vector<Json> journal = caster.journal();
  EXPECT_EQ(std::count_if(journal.begin(), journal.end(), isTick), 0);
  std::vector<Json> lines = parseLines(result.out);
  ASSERT_EQ(lines.size(), 5u);  // the start-up lines, the list, then stopped
  EXPECT_EQ(lines[3], Json::parse(R"({"list":true})"));
}

TEST(ShutdownProcessThreadsTest, ClosingTheWindowEndsTheCaster) {
  Caster caster({{"http://127.0.0.1/live.m3u8"}, readyItems()});
  caster.waitUntilReady();
  caster.control({{"op", "closeWindow"}});
  testsupport::ChildResult result = caster.child().wait(testsupport::kPatience);
  expectOrderlyEnd(caster, result);
  bool closed = false;
  for (const Json& e : caster.journal()) closed |= isEvent(e, "window.closed");
  EXPECT_TRUE(closed);
}

// "stopped" stays the last line while the platform's thread is busy writing route changes:
// the caster and all its threads share one processor, thousands of changes stream in, and
// signal 15 arrives in the middle of them. Repeated, since the race is won or lost by
// timing.
TEST(ShutdownProcessThreadsTest, StoppedStaysLastWhileRouteChangesStream) {
  std::vector<Json> toggles;
  for (int i = 0; i < 3000; ++i) toggles.push_back({{"op", i % 2 == 0 ? "addDevice" : "removeDevice"}});
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int cpu = 0;
  while (!CPU_ISSET(cpu, &allowed)) ++cpu;
  for (int run = 0; run < 6; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    CasterOptions options{{"http://127.0.0.1/live.m3u8"}, readyItems()};
    options.child.cpu = cpu;
    Caster caster(std::move(options));
    caster.waitUntilReady();
    caster.controlAll(toggles);
    // The stream of route lines has begun: stop in the middle of it (later runs a few
    // dozen lines later), counted in lines rather than time, however slow the machine.
    ASSERT_TRUE(caster.child().waitForOutputWhere(
        [run](std::string_view out) {
          size_t lines = 0;
          for (size_t at = out.find("{\"routes\":"); at != std::string_view::npos; at = out.find("{\"routes\":", at + 1)) ++lines;
          return lines >= 2 + static_cast<size_t>(run) * 20;
        },
        testsupport::kPatience));
    caster.child().signal(SIGTERM);
    const testsupport::ChildResult result = caster.child().wait(testsupport::kPatience);
    expectOrderlyEnd(caster, result);
    std::vector<Json> lines = parseLines(result.out);
    for (const Json& line : lines) {
      EXPECT_TRUE(line.contains("routes") || line.contains("state") || line.contains("list")) << line;
    }
  }
}

}  // namespace
}  // namespace castertest
