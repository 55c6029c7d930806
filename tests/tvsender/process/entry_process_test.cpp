// The real tvsender against the stand-in: refused starts, the start-up lines and the
// set-up sequence the platform sees, and the signals before and after set-up.
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/tvsender/process/caster_harness.h"

namespace castertest {
namespace {

const std::string kRefusal = "{\"state\":\"error\",\"error\":\"No stream address given\"}\n";

// A stream the default world loads at once.
std::string streamFile(const TempDir& dir) {
  dir.write("live.m3u8", "#EXTM3U\n");
  return "file://" + dir.file("live.m3u8");
}

// Whether every key of `expected` is in `actual` with the same value.
bool contains(const Json& actual, const Json& expected) {
  for (const auto& [key, value] : expected.items()) {
    if (!actual.contains(key) || actual[key] != value) return false;
  }
  return true;
}

TEST(EntryProcessThreadsTest, RefusesAMissingOrMalformedAddress) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {""},
      {"", "123", "x", "/tmp/anchor"},
      {"http://exa mple.com/live.m3u8"},
      {"http://[::1/live.m3u8", "42"},
  };
  for (const auto& args : cases) {
    Caster caster({args, std::nullopt});
    testsupport::ChildResult result = caster.child().wait(testsupport::kPatience);
    SCOPED_TRACE(args.empty() ? "(no arguments)" : "first argument: \"" + args[0] + "\"");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, kRefusal);
    EXPECT_EQ(result.err, "");
    // Nothing was created: the journal holds only the arguments the entry read.
    std::vector<Json> journal = caster.journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_TRUE(isCall(journal[0], "arguments"));
  }
}

TEST(EntryProcessThreadsTest, NormalStartWritesRoutesThenReadyWithPidThenReady) {
  TempDir streams;
  Caster caster({{streamFile(streams)}, std::nullopt});
  std::vector<Json> lines = caster.waitForStatus(3);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], Json::parse(R"({"routes":false})"));
  EXPECT_EQ(lines[1], (Json{{"state", "ready"}, {"pid", caster.child().pid()}}));
  EXPECT_EQ(lines[2], Json::parse(R"({"state":"ready"})"));
  // The exact bytes of the first three lines.
  std::string pid = std::to_string(caster.child().pid());
  EXPECT_EQ(caster.child().out().rfind(
                "{\"routes\":false}\n{\"state\":\"ready\",\"pid\":" + pid + "}\n{\"state\":\"ready\"}\n", 0),
            0u);
}

TEST(EntryProcessThreadsTest, SetUpAsksThePlatformInOrder) {
  TempDir streams;
  Caster caster({{streamFile(streams), "notapid"}, std::nullopt});
  // The third line is written after the deferred external-playback work has run.
  ASSERT_GE(caster.waitForStatus(3).size(), 3u);
  std::vector<Json> journal = caster.journal();
  std::vector<Json> actual;
  for (const Json& entry : journal)
    if (entry.contains("call")) actual.push_back(entry);

  const std::vector<Json> expected = {
      {{"call", "arguments"}},
      {{"call", "signal.new"}, {"signal", 15}},
      {{"call", "signal.new"}, {"signal", 30}},
      {{"call", "player.new"}},
      {{"call", "detector.new"}},
      {{"call", "application.setDelegate"}, {"set", true}},
      {{"call", "application.setActivationPolicy"}, {"value", 1}},
      {{"call", "application.run"}},
      {{"call", "player.setAllowsExternalPlayback"}, {"value", true}},
      {{"call", "player.setAutomaticallyWaitsToMinimizeStalling"}, {"value", true}},
      {{"call", "player.setVolume"}, {"value", 0.0}},
      {{"call", "item.new"}, {"item", 1}, {"url", streamFile(streams)}},
      {{"call", "item.setPreferredForwardBufferDuration"}, {"item", 1}, {"seconds", 2.0}},
      {{"call", "item.setAutomaticallyPreservesTimeOffsetFromLive"}, {"item", 1}, {"value", true}},
      {{"call", "item.setConfiguredTimeOffsetFromLive"}, {"item", 1}, {"time", {{"value", 1800}, {"timescale", 600}, {"seconds", 3.0}}}},
      {{"call", "player.replaceCurrentItem"}, {"item", 1}},
      {{"call", "item.observeStatus"}, {"item", 1}, {"options", 0}},
      {{"call", "player.play"}},
      {{"call", "detector.setRouteDetectionEnabled"}, {"value", true}},
      {{"call", "detector.observeMultipleRoutesDetected"}, {"options", 5}},
      {{"call", "window.new"}, {"frame", {{"x", 0.0}, {"y", 0.0}, {"width", 36.0}, {"height", 36.0}}}, {"styleMask", 0}, {"backing", 2}, {"defer", false}},
      {{"call", "window.setReleasedWhenClosed"}, {"value", false}},
      {{"call", "window.setDelegate"}, {"set", true}},
      {{"call", "window.setOpaque"}, {"value", false}},
      {{"call", "window.setBackgroundColor"}, {"color", "clear"}},
      {{"call", "window.setHasShadow"}, {"value", false}},
      {{"call", "window.setAppearance"}, {"name", "NSAppearanceNameDarkAqua"}},
      {{"call", "picker.new"}, {"frame", {{"x", 0.0}, {"y", 0.0}, {"width", 36.0}, {"height", 36.0}}}},
      {{"call", "picker.setPlayer"}, {"player", true}},
      {{"call", "picker.setRoutePickerButtonBordered"}, {"value", false}},
      {{"call", "picker.setRoutePickerButtonColor"}, {"color", "clear"}, {"state", 0}},
      {{"call", "picker.setRoutePickerButtonColor"}, {"color", "clear"}, {"state", 2}},
      {{"call", "window.setContentView"}, {"view", "routePicker"}},
      {{"call", "window.setLevel"}, {"value", 101}},
      {{"call", "window.setCollectionBehavior"}, {"value", 257}},
      // No anchor: centred on the default 1440 x 900 screen.
      {{"call", "window.center"}, {"frame", {{"x", 702.0}, {"y", 432.0}, {"width", 36.0}, {"height", 36.0}}}},
      {{"call", "window.orderFrontRegardless"}},
      {{"call", "application.activateIgnoringOtherApps"}, {"value", true}},
      {{"call", "player.observeExternalPlaybackActive"}, {"options", 5}},
      {{"call", "signal.setEventHandler"}, {"signal", 15}},
      {{"call", "signal.resume"}, {"signal", 15}},
      {{"call", "signal.setEventHandler"}, {"signal", 30}},
      {{"call", "signal.resume"}, {"signal", 30}},
      // A malformed owner schedules no owner watch; the deferred external-playback work
      // (inactive) turns the volume down after the ready line.
      {{"call", "player.setVolume"}, {"value", 0.0}},
  };
  ASSERT_GE(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(contains(actual[i], expected[i])) << "call " << i << ": " << actual[i].dump()
                                                  << "\n expected: " << expected[i].dump();
  }
  EXPECT_TRUE(calls(journal, "timer.schedule").empty());
}

TEST(EntryProcessThreadsTest, AWellFormedOwnerSchedulesTheWatch) {
  TempDir streams;
  Caster caster({{streamFile(streams), std::to_string(getpid())}, std::nullopt});
  caster.waitUntilReady();
  auto timer = caster.waitForJournal([](const Json& e) { return isCall(e, "timer.schedule"); });
  ASSERT_TRUE(timer);
  EXPECT_EQ((*timer)["interval"], 2.0);
  EXPECT_EQ((*timer)["repeats"], true);
}

// Signals 15 and 30 keep their default action until set-up hands them to the caster.
TEST(EntryProcessThreadsTest, SignalsBeforeSetUpTakeTheirDefaultAction) {
  for (int signal : {15, 30}) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    TempDir streams;
    Caster caster({{streamFile(streams)}, Json{{"launchDelay", 5.0}}});
    ASSERT_TRUE(caster.waitForJournal([](const Json& e) { return isCall(e, "application.run"); }));
    caster.child().signal(signal);
    testsupport::ChildResult result = caster.child().wait(testsupport::kPatience);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.termSignal, signal);
    EXPECT_EQ(result.out, "");
  }
}

TEST(EntryProcessThreadsTest, TerminateSignalAfterReadyIsServed) {
  TempDir streams;
  Caster caster({{streamFile(streams)}, std::nullopt});
  caster.waitUntilReady();
  caster.child().signal(SIGTERM);
  testsupport::ChildResult result = caster.child().wait(testsupport::kPatience);
  EXPECT_EQ(result.termSignal, 0);
  EXPECT_EQ(result.exitCode, 0);
  std::vector<Json> lines = parseLines(result.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), Json::parse(R"({"state":"stopped"})"));
}

TEST(EntryProcessThreadsTest, PickSignalsNeverEndTheCaster) {
  TempDir streams;
  Caster caster({{streamFile(streams)}, std::nullopt});
  caster.waitUntilReady();
  // A burst, delivered to whichever thread the kernel picks.
  for (int i = 0; i < 20; ++i) caster.child().signal(30);
  ASSERT_TRUE(caster.waitForJournal([](const Json& e) { return isCall(e, "button.performClick"); }));
  // Every signal of the burst taken by the process (nothing announces that: asked), and
  // served, before the terminate signal is sent.
  EXPECT_TRUE(testsupport::pollUntil([&] { return !signalPending(caster.child().pid(), 30); }));
  EXPECT_TRUE(caster.waitForJournal([](const Json& e) { return isEvent(e, "signal") && e["signal"] == 30; }));
  caster.child().signal(SIGTERM);
  testsupport::ChildResult result = caster.child().wait(testsupport::kPatience);
  EXPECT_EQ(result.termSignal, 0);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_NE(result.out.find("{\"list\":true}\n"), std::string::npos);
  EXPECT_EQ(parseLines(result.out).back(), Json::parse(R"({"state":"stopped"})"));
}

// A host that hands over a non-blocking standard output and reads it late and slowly: the
// caster waits for room, and every line arrives whole and in order, "stopped" last.
TEST(EntryProcessThreadsTest, LinesWaitForAFullNonBlockingOutput) {
  TempDir streams;
  CasterOptions options{{streamFile(streams)}, std::nullopt};
  options.child.stdoutNonBlocking = true;
  options.child.stdoutPipeBytes = 4096;
  options.child.stdoutPrefill = std::string(4096 - 8, '#');  // not even the first line fits
  options.child.outReadDelay = 1500ms;                     // the list is written meanwhile
  options.child.outReadPiece = 5;
  options.child.outReadPause = 500us;
  Caster caster(std::move(options));
  ASSERT_TRUE(caster.child().waitForText("{\"list\":true}\n", testsupport::kPatience));
  caster.child().signal(SIGTERM);
  testsupport::ChildResult result = caster.child().wait(testsupport::kPatience);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, std::string(4096 - 8, '#') + "{\"routes\":false}\n{\"state\":\"ready\",\"pid\":" +
                            std::to_string(caster.child().pid()) +
                            "}\n{\"state\":\"ready\"}\n{\"list\":true}\n{\"state\":\"stopped\"}\n");
}

// A host that starts the caster with standard output closed: the lines go to /dev/null,
// never into a file the caster opens later (here the stand-in's journal, which would
// otherwise get the number).
TEST(EntryProcessThreadsTest, ClosedOutputAtStartKeepsLinesOutOfLaterFiles) {
  TempDir streams;
  CasterOptions options{{streamFile(streams)}, std::nullopt};
  options.child.closedFds = {1};
  Caster caster(std::move(options));
  ASSERT_TRUE(caster.waitForJournal([](const Json& e) { return isCall(e, "button.performClick"); }));
  caster.child().signal(SIGTERM);
  testsupport::ChildResult result = caster.child().wait(testsupport::kPatience);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  std::vector<Json> journal = caster.journal();
  ASSERT_FALSE(journal.empty());
  for (const Json& entry : journal) EXPECT_TRUE(entry.contains("call") || entry.contains("event")) << entry;
  EXPECT_EQ(calls(journal, "player.pause").size(), 1u);  // the orderly end ran
}

}  // namespace
}  // namespace castertest
