// Playback seen from outside: retries of a failing stream, the live-edge correction when
// AirPlay playback starts, and real loading over loopback HTTP and from files.
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>
#include <thread>

#include "tests/tvsender/process/caster_harness.h"

namespace castertest {
namespace {

const Json kPlaying = Json::parse(R"({"state":"playing"})");
const Json kReady = Json::parse(R"({"state":"ready"})");
const Json kStopped = Json::parse(R"({"state":"stopped"})");

std::vector<Json> events(const std::vector<Json>& journal, const std::string& name) {
  std::vector<Json> out;
  for (const Json& e : journal)
    if (isEvent(e, name)) out.push_back(e);
  return out;
}

// Checks that each reload followed the failure of the item before it by about 1.5 s.
void expectReloadsAfterPause(const std::vector<Json>& journal, size_t reloads) {
  auto news = calls(journal, "item.new");
  ASSERT_EQ(news.size(), reloads + 1);
  for (size_t k = 1; k < news.size(); ++k) {
    int previous = news[k - 1]["item"];
    std::optional<int> failedAt;
    for (const Json& e : events(journal, "item.status"))
      if (e["item"] == previous && e["status"] == 2) failedAt = e["t"].get<int>();
    ASSERT_TRUE(failedAt) << "item " << previous << " never failed";
    int pause = news[k]["t"].get<int>() - *failedAt;
    EXPECT_GE(pause, 1450) << "reload " << k;
    EXPECT_LE(pause, 3500) << "reload " << k;
  }
}

TEST(PlaybackProcessThreadsTest, AlwaysFailingStreamIsReloadedTwentyTimesThenReportedOnce) {
  Json world = Json::parse(R"({"items": [{"events": [{"after": 0.02, "status": "failed"}]}]})");
  Caster caster({{"http://127.0.0.1/live.m3u8"}, world});
  ASSERT_TRUE(caster.child().waitForText("\"error\"", testsupport::kPatience));
  std::vector<Json> lines = caster.status();
  // Nothing about the failures before the one error line; the item carried no error.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], Json::parse(R"({"routes":false})"));
  EXPECT_EQ(lines[1]["state"], "ready");
  EXPECT_EQ(lines[2], kReady);
  EXPECT_EQ(lines[3], Json::parse(R"({"list":true})"));
  EXPECT_EQ(caster.child().out().substr(caster.child().out().rfind("{\"state\":\"error\"")),
            "{\"state\":\"error\",\"error\":\"The stream could not be played\"}\n");
  expectReloadsAfterPause(caster.journal(), 20);
  // Nothing after it: no reload, no line; the caster keeps running until told to stop.
  // "Nothing" has no event to wait for, so this waits out a retry pause (1.5 s,
  // kRetryPauseSeconds) with room to spare. A machine too slow for that lets a late reload
  // slip past this check, never fails it; the journal and the lines of the whole run,
  // read after the end, still show it.
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(caster.status().size(), 5u);
  caster.child().signal(SIGTERM);
  testsupport::ChildResult result = caster.child().wait(testsupport::kPatience);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  std::vector<Json> all = parseLines(result.out);
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all.back(), kStopped);
  EXPECT_EQ(calls(caster.journal(), "item.new").size(), 21u);
}

// A platform error whose text is empty says no more than none: the fallback text is sent.
TEST(PlaybackProcessThreadsTest, AnEmptyErrorTextIsReportedAsTheFallback) {
  Json world = Json::parse(R"({"items": [{"events": [{"after": 0.02, "status": "failed", "error": ""}]}]})");
  Caster caster({{"http://127.0.0.1/live.m3u8"}, world});
  ASSERT_TRUE(caster.child().waitForText("\"error\"", testsupport::kPatience));
  std::string out = caster.child().out();
  EXPECT_EQ(out.substr(out.rfind("{\"state\":\"error\"")),
            "{\"state\":\"error\",\"error\":\"The stream could not be played\"}\n");
  caster.child().signal(SIGTERM);
  testsupport::ChildResult result = caster.child().wait(testsupport::kPatience);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
}

TEST(PlaybackProcessThreadsTest, FailuresCountAcrossGoodPlayback) {
  Json world = Json::parse(R"({"items": [
    {"repeat": 5, "events": [{"after": 0.02, "status": "failed", "error": "first"}]},
    {"events": [{"after": 0.02, "status": "ready"}, {"after": 2.0, "status": "failed", "error": "dropped"}]},
    {"events": [{"after": 0.02, "status": "failed", "error": "The \"stream\" at http://host/live is gone\\"}]}
  ]})");
  Caster caster({{"http://127.0.0.1/live.m3u8"}, world});
  ASSERT_TRUE(caster.child().waitForText("\"error\"", testsupport::kPatience));
  std::string out = caster.child().out();
  EXPECT_EQ(out.substr(out.rfind("{\"state\":\"error\"")),
            "{\"state\":\"error\",\"error\":\"The \\\"stream\\\" at http:\\/\\/host\\/live is gone\\\\\"}\n");
  std::vector<Json> journal = caster.journal();
  expectReloadsAfterPause(journal, 20);
  bool sixthPlayed = false;
  for (const Json& e : events(journal, "item.status")) sixthPlayed |= e["item"] == 6 && e["status"] == 1;
  EXPECT_TRUE(sixthPlayed);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 5);
}

// AirPlay playback starting and ending, with the stream's seekable range and position.
TEST(PlaybackProcessThreadsTest, ExternalPlaybackMovesNearTheLiveEdge) {
  struct Case {
    const char* what;
    Json seekable;
    double current;
    std::optional<int64_t> seekTo;  // in 1/600 s
  };
  const Case cases[] = {
      {"10 s behind the end", Json::parse(R"([{"start": 0, "duration": 100}])"), 90, 58200},
      {"7 s behind the end", Json::parse(R"([{"start": 0, "duration": 100}])"), 93, std::nullopt},
      {"a range shorter than 3 s", Json::parse(R"([{"start": 10, "duration": 500}, {"start": 50, "duration": 2}])"), 40, 30000},
      {"no seekable range", Json::array(), 40, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json world = Json::parse(R"({"devices": 1, "items": [{"events": [{"after": 0, "status": "ready"}]}]})");
    world["seekable"] = c.seekable;
    world["currentTime"] = c.current;
    Caster caster({{"http://127.0.0.1/live.m3u8"}, world});
    caster.waitUntilReady();
    // The user can pick only once the list is open.
    ASSERT_TRUE(caster.waitForJournal([](const Json& e) { return isEvent(e, "routeList.opened"); }));
    caster.control({{"op", "pick"}});
    ASSERT_TRUE(caster.child().waitForText("{\"state\":\"playing\"}\n", testsupport::kPatience));

    std::vector<Json> journal = caster.journal();
    std::vector<std::string> after;  // what the caster asked once playback went external
    bool external = false;
    std::optional<Json> seek;
    for (const Json& e : journal) {
      if (isEvent(e, "externalPlayback")) external = true;
      if (!external || !e.contains("call")) continue;
      after.push_back(e["call"].get<std::string>() + (e.contains("value") ? " " + e["value"].dump() : ""));
      if (isCall(e, "player.seek")) seek = e["time"];
    }
    std::vector<std::string> expected = {"player.setVolume 1.0", "player.play"};
    if (c.seekTo) expected.insert(expected.begin(), "player.seek");
    EXPECT_EQ(after, expected);
    if (c.seekTo) {
      ASSERT_TRUE(seek);
      EXPECT_EQ((*seek)["value"], *c.seekTo);
      EXPECT_EQ((*seek)["timescale"], 600);
    }

    caster.control({{"op", "leave"}});
    // routes, ready with pid, ready, list, playing, ready
    auto lines = caster.waitForStatus(6);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[4], kPlaying);
    EXPECT_EQ(lines[5], kReady);
    auto volumes = calls(caster.journal(), "player.setVolume");
    EXPECT_EQ(volumes.back()["value"], 0.0);
  }
}

TEST(PlaybackProcessThreadsTest, AlreadyExternalAtStartReportsPlaying) {
  Json world = Json::parse(R"({"devices": 1, "externalPlayback": true,
                               "items": [{"events": [{"after": 0, "status": "ready"}]}]})");
  Caster caster({{"http://127.0.0.1/live.m3u8"}, world});
  auto lines = caster.waitForStatus(3);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1]["state"], "ready");
  EXPECT_EQ(lines[2], kPlaying);
}

// A small HTTP server on loopback for the default world's real loading.
class LoopbackServer {
  static testsupport::ChildOptions serverOptions(const TempDir& root) {
    testsupport::ChildOptions options;
    options.args = {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", root.path()};
    return options;
  }

 public:
  explicit LoopbackServer(const TempDir& root)
      : server_("/usr/bin/python3", serverOptions(root)) {
    if (!server_.waitForText(") ...", testsupport::kPatience)) throw std::runtime_error("the HTTP server did not start");
    std::smatch match;
    std::string out = server_.out();
    if (!std::regex_search(out, match, std::regex("port ([0-9]+)"))) throw std::runtime_error("no port");
    port_ = match[1];
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + port_ + path; }

 private:
  testsupport::Child server_;
  std::string port_;
};

TEST(PlaybackProcessThreadsTest, DefaultWorldLoadsForReal) {
  TempDir root;
  root.write("live.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\nsegment0.ts\n");
  LoopbackServer server(root);
  struct Case {
    std::string url;
    std::optional<std::string> error;  // none: loads; else the start of the error text
  };
  const Case cases[] = {
      {server.url("/live.m3u8"), std::nullopt},
      {"file://" + root.file("live.m3u8"), std::nullopt},
      {server.url("/missing.m3u8"), "The requested URL returned error: 404"},
      {"file://" + root.file("missing.m3u8"), "Couldn't open file " + root.file("missing.m3u8")},
      {"http://127.0.0.1:1/live.m3u8", "Failed to connect to 127.0.0.1 port 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Caster caster({{c.url}, std::nullopt});
    auto status = caster.waitForJournal([](const Json& e) { return isEvent(e, "item.status") && e["item"] == 1; });
    ASSERT_TRUE(status);
    if (!c.error) {
      EXPECT_EQ((*status)["status"], 1);
      // Loaded, so never reloaded: the whole run's journal holds the one item.
      caster.child().signal(SIGTERM);
      EXPECT_EQ(caster.child().wait(testsupport::kPatience).exitCode, 0);
      EXPECT_EQ(calls(caster.journal(), "item.new").size(), 1u);
      continue;
    }
    EXPECT_EQ((*status)["status"], 2);
    EXPECT_EQ((*status)["error"].get<std::string>().rfind(*c.error, 0), 0u) << (*status)["error"];
    // Retried 1.5 s later, failing the same way.
    auto second = caster.waitForJournal([](const Json& e) { return isEvent(e, "item.status") && e["item"] == 2; });
    ASSERT_TRUE(second);
    EXPECT_EQ((*second)["error"].get<std::string>().rfind(*c.error, 0), 0u);
    expectReloadsAfterPause(caster.journal(), calls(caster.journal(), "item.new").size() - 1);
    caster.child().signal(SIGTERM);
    testsupport::ChildResult result = caster.child().wait(testsupport::kPatience);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
  }
}

}  // namespace
}  // namespace castertest
