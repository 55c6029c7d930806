// The controller against the fake platform: set-up, the handlers it installs, the weak
// references they hold, retries and shutdown, without a process or an event loop.
#include "tvsender/controller.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/tvsender/fake_platform.h"

namespace tvsender {
namespace {

using nlohmann::json;
using platform::PlayerItemStatus;

class ControllerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Set-up ignores these at the process level; give the test runner its own back.
    signal(kTerminateSignal, SIG_DFL);
    signal(kPickSignal, SIG_DFL);
  }

  // Each controller writes to standard output through a status output of its own, so one
  // that has written its last line does not silence the next.
  std::shared_ptr<Controller> startOn(fake::Platform& on, std::optional<int32_t> owner = std::nullopt,
                                      std::optional<std::string> anchor = std::nullopt) {
    outputs.push_back(std::make_unique<StatusOut>(STDOUT_FILENO));
    auto ctl = std::make_shared<Controller>(on, *platform::parseUrl("http://127.0.0.1/live.m3u8"), owner,
                                            std::move(anchor), *outputs.back());
    on.app.setDelegate(ctl);
    on.app.run();
    return ctl;
  }
  std::shared_ptr<Controller> start(std::optional<int32_t> owner = std::nullopt,
                                    std::optional<std::string> anchor = std::nullopt) {
    return startOn(fake, owner, std::move(anchor));
  }

  // Status lines written while `body` runs.
  template <class Body>
  std::vector<json> lines(Body body) {
    ::testing::internal::CaptureStdout();
    try {
      body();
    } catch (...) {
      (void)::testing::internal::GetCapturedStdout();
      throw;
    }
    std::vector<json> out;
    for (const auto& line : testsupport::splitLines(::testing::internal::GetCapturedStdout()))
      out.push_back(json::parse(line));
    return out;
  }

  fake::Platform fake;
  std::vector<std::unique_ptr<StatusOut>> outputs;  // outlive the controllers that use them
};

TEST_F(ControllerTest, SetUpConfiguresEverythingAndAnnouncesReadiness) {
  std::shared_ptr<Controller> ctl;
  auto out = lines([&] { ctl = start(); });
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], json::parse(R"({"routes":false})"));
  EXPECT_EQ(out[1], (json{{"state", "ready"}, {"pid", getpid()}}));
  // The external-playback work was deferred to the main queue: it follows the ready line.
  EXPECT_EQ(lines([&] { fake.advance(0); }), std::vector<json>{json::parse(R"({"state":"ready"})")});

  EXPECT_TRUE(fake.player->allowsExternal);
  EXPECT_TRUE(fake.player->waits);
  EXPECT_EQ(fake.player->volume(), 0.0f);
  EXPECT_EQ(fake.player->plays, 1);
  ASSERT_EQ(fake.items.size(), 1u);
  EXPECT_EQ(fake.urls[0], "http://127.0.0.1/live.m3u8");
  EXPECT_EQ(fake.player->currentItem(), fake.items[0]);
  EXPECT_EQ(fake.items[0]->bufferSeconds, 2.0);
  EXPECT_TRUE(fake.items[0]->preservesOffset);
  EXPECT_EQ(fake.items[0]->offset.value, 1800);
  EXPECT_EQ(fake.items[0]->offset.timescale, 600);
  EXPECT_EQ(fake.items[0]->observeOptions, 0u);
  EXPECT_TRUE(fake.detector->enabled);
  EXPECT_EQ(fake.window->level, 101);
  EXPECT_EQ(fake.window->behavior, 257u);
  EXPECT_EQ(fake.window->content, fake.picker);
  EXPECT_EQ(fake.window->delegate.lock(), ctl);
  EXPECT_EQ(fake.window->centres, 1);
  EXPECT_EQ(fake.window->fronts, 1);
  EXPECT_EQ(fake.picker->player, fake.player);
  EXPECT_FALSE(fake.picker->bordered);
  EXPECT_EQ(fake.picker->colouredStates, (std::vector<int>{0, 2}));
  EXPECT_EQ(fake.app.activations, 1);
  ASSERT_TRUE(fake.sources.count(15) && fake.sources.count(30));
  EXPECT_TRUE(fake.sources[15]->resumed && fake.sources[15]->handler);
  EXPECT_TRUE(fake.sources[30]->resumed && fake.sources[30]->handler);
  EXPECT_TRUE(fake.timers.empty());  // no owner, no watch
}

TEST_F(ControllerTest, ListOpensAfterEightTenthsOfASecondAndOnEveryPick) {
  auto ctl = start();
  fake.advance(0);
  EXPECT_TRUE(lines([&] { fake.advance(0.79); }).empty());
  EXPECT_EQ(lines([&] { fake.advance(0.02); }), std::vector<json>{json::parse(R"({"list":true})")});
  EXPECT_EQ(fake.picker->button->clicks, 1);
  EXPECT_EQ(lines([&] { fake.sources[30]->handler(); }), std::vector<json>{json::parse(R"({"list":true})")});
  EXPECT_EQ(fake.picker->button->clicks, 2);
  EXPECT_EQ(fake.window->centres, 3);  // set-up and each list, without an anchor
  EXPECT_EQ(fake.app.activations, 3);
  // Without a button nothing is clicked, and the list line is still written.
  fake.picker->button = nullptr;
  EXPECT_EQ(lines([&] { fake.sources[30]->handler(); }), std::vector<json>{json::parse(R"({"list":true})")});
}

TEST_F(ControllerTest, PlaceReadsTheAnchorFileEachTime) {
  testsupport::TempDir dir("tvsender-test");
  dir.write("anchor", "100,50,80,36\n");
  auto ctl = start(std::nullopt, dir.file("anchor"));
  ASSERT_EQ(fake.window->frames.size(), 1u);
  EXPECT_EQ(fake.window->frames[0].x, 122);
  EXPECT_EQ(fake.window->frames[0].y, 814);
  EXPECT_EQ(fake.window->frames[0].height, 36);
  dir.write("anchor", "0,0,10,100");
  ctl->place();
  EXPECT_EQ(fake.window->frames.back().x, -13);
  EXPECT_EQ(fake.window->frames.back().y, 800);
  fake.screenList.clear();  // no screen: centred
  ctl->place();
  EXPECT_EQ(fake.window->centres, 1);
}

TEST_F(ControllerTest, HandlersDoNothingOnceTheControllerIsGone) {
  auto ctl = start();
  fake.advance(0);
  auto pickHandler = fake.sources[30]->handler;
  fake.player->changeExternal(true);  // work queued for the main thread
  std::weak_ptr<Controller> weak = ctl;
  ctl.reset();
  ASSERT_TRUE(weak.expired());
  auto out = lines([&] {
    pickHandler();
    fake.advance(5);  // the delayed open and the queued external-playback work
  });
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(fake.picker->button->clicks, 0);
  EXPECT_EQ(fake.player->volume(), 0.0f);
}

TEST_F(ControllerTest, PendingRetryKeepsTheControllerAlive) {
  auto ctl = start();
  fake.advance(1);
  fake.items[0]->change(PlayerItemStatus::Failed, "gone");
  std::weak_ptr<Controller> weak = ctl;
  ctl.reset();
  EXPECT_FALSE(weak.expired());
  int plays = fake.player->plays;
  fake.advance(1.49);
  EXPECT_EQ(fake.items.size(), 1u);
  fake.advance(0.02);
  EXPECT_EQ(fake.items.size(), 2u);  // reloaded, and started
  EXPECT_EQ(fake.player->plays, plays + 1);
  EXPECT_EQ(fake.player->currentItem(), fake.items[1]);
  EXPECT_TRUE(weak.expired());  // released once the retry has run
}

TEST_F(ControllerTest, TwentyFirstFailureIsReportedOnceAndNeverRetried) {
  struct Case {
    std::optional<std::string> error;
    std::string expected;
  };
  const Case cases[] = {{"The \"server\" said: /no", "The \"server\" said: /no"},
                        {std::nullopt, "The stream could not be played"},
                        {"", "The stream could not be played"}};
  for (const Case& c : cases) {
    fake::Platform fake;
    auto ctl = startOn(fake);
    fake.advance(1);
    size_t first = 0;
    std::vector<json> out;
    for (int failure = 1; failure <= 21; ++failure) {
      auto more = lines([&] {
        // Good playback after the fifth failure changes nothing: failures add up.
        if (failure == 6) fake.items.back()->change(PlayerItemStatus::ReadyToPlay);
        fake.items.back()->change(PlayerItemStatus::Failed, c.error);
        fake.advance(1.5);
      });
      if (failure < 21) {
        EXPECT_TRUE(more.empty()) << failure;
      }
      out.insert(out.end(), more.begin(), more.end());
    }
    EXPECT_EQ(fake.items.size() - first, 21u);  // 20 reloads
    EXPECT_EQ(ctl->failedItems(), 21);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], (json{{"state", "error"}, {"error", c.expected}}));
    // The failed item stays; another failure of it reports nothing and reloads nothing.
    EXPECT_TRUE(lines([&] {
                  fake.items.back()->change(PlayerItemStatus::Failed, c.error);
                  fake.advance(5);
                }).empty());
    EXPECT_EQ(fake.items.size() - first, 21u);
    EXPECT_EQ(fake.window->centres, 2);  // the window stayed; only the delayed open placed it
  }
}

TEST_F(ControllerTest, ExternalPlaybackMovesToTheLiveEdgeAndTurnsTheSoundUp) {
  auto ctl = start();
  fake.advance(1);
  fake.items[0]->seekable = {{platform::timeFromSeconds(0, 600), platform::timeFromSeconds(100, 600)}};
  fake.player->now = platform::timeFromSeconds(90, 600);
  int plays = fake.player->plays;
  auto out = lines([&] {
    fake.player->changeExternal(true);
    fake.advance(0);
  });
  EXPECT_EQ(out, std::vector<json>{json::parse(R"({"state":"playing"})")});
  ASSERT_EQ(fake.player->seeks.size(), 1u);
  EXPECT_EQ(platform::seconds(fake.player->seeks[0]), 97.0);
  EXPECT_EQ(fake.player->volume(), 1.0f);
  EXPECT_EQ(fake.player->plays, plays + 1);
  out = lines([&] {
    fake.player->changeExternal(false);
    fake.advance(0);
  });
  EXPECT_EQ(out, std::vector<json>{json::parse(R"({"state":"ready"})")});
  EXPECT_EQ(fake.player->volume(), 0.0f);
  // Without a current item the correction is skipped; the rest follows as usual.
  fake.player->replaceCurrentItem(nullptr);
  out = lines([&] {
    fake.player->changeExternal(true);
    fake.advance(0);
  });
  EXPECT_EQ(out, std::vector<json>{json::parse(R"({"state":"playing"})")});
  EXPECT_EQ(fake.player->seeks.size(), 1u);
}

TEST_F(ControllerTest, EveryEndGoesThroughTerminateWithPauseThenStopped) {
  const std::function<void(fake::Platform&)> ends[] = {
      [](fake::Platform& on) { on.sources[kTerminateSignal]->handler(); },
      [](fake::Platform& on) { on.window->delegate.lock()->windowWillClose(); },
  };
  for (const auto& end : ends) {
    fake::Platform on;
    auto ctl = startOn(on, getpid());
    on.advance(1);
    ASSERT_EQ(on.timers.size(), 1u);
    EXPECT_EQ(on.timers[0].first, 2.0);
    // The owner (this process) is alive: nothing happens.
    EXPECT_NO_THROW(on.timers[0].second());
    int pauses = on.player->pauses;
    auto out = lines([&] { EXPECT_THROW(end(on), fake::Terminated); });
    EXPECT_EQ(out, std::vector<json>{json::parse(R"({"state":"stopped"})")});
    EXPECT_EQ(on.player->pauses, pauses + 1);
    // "stopped" was the last line: a handler that still runs writes nothing.
    EXPECT_EQ(lines([&] {
                on.sources[kPickSignal]->handler();
                on.player->changeExternal(true);
                on.advance(1);
              }),
              std::vector<json>{});
  }
}

// A host that has ended counts as gone whether or not it was reaped: an unreaped one (a
// zombie) still answers kill(pid, 0), and so would whatever process got its number next.
TEST_F(ControllerTest, OwnerWatchEndsTheCasterWhenTheOwnerIsGone) {
  for (bool reaped : {true, false}) {
    SCOPED_TRACE(reaped ? "reaped" : "a zombie");
    pid_t dead = fork();
    ASSERT_GE(dead, 0);
    if (dead == 0) _exit(0);
    // Waits until it has ended; WNOWAIT leaves it a zombie.
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(dead), &info, WEXITED | (reaped ? 0 : WNOWAIT)), 0);
    if (!reaped) {
      ASSERT_EQ(kill(dead, 0), 0);  // the probe alone would take it for alive
    }
    fake::Platform on;
    auto ctl = startOn(on, dead);
    ASSERT_EQ(on.timers.size(), 1u);
    auto out = lines([&] { EXPECT_THROW(on.timers[0].second(), fake::Terminated); });
    EXPECT_EQ(out, std::vector<json>{json::parse(R"({"state":"stopped"})")});
    if (!reaped) {
      waitpid(dead, nullptr, 0);
    }
  }
}

// Every notice of the platform, whichever thread brings it, is handled on the main queue;
// only the initial route count is written during set-up, before the ready line.
TEST_F(ControllerTest, NoticesAreHandledOnTheMainQueue) {
  auto ctl = start();
  fake.advance(1);  // the first list
  EXPECT_TRUE(lines([&] { fake.detector->change(true); }).empty());
  EXPECT_EQ(lines([&] { fake.advance(0); }), std::vector<json>{json::parse(R"({"routes":true})")});
  // The value the notice saw is the one written, one line per change of it.
  auto out = lines([&] {
    fake.detector->change(false);
    fake.detector->change(false);
    fake.detector->change(true);
    fake.advance(0);
  });
  EXPECT_EQ(out, (std::vector<json>{json::parse(R"({"routes":false})"), json::parse(R"({"routes":true})")}));

  fake.items[0]->change(PlayerItemStatus::Failed, "gone");
  EXPECT_EQ(ctl->failedItems(), 0);
  fake.advance(0);
  EXPECT_EQ(ctl->failedItems(), 1);

  EXPECT_TRUE(lines([&] { fake.player->changeExternal(true); }).empty());
  EXPECT_EQ(lines([&] { fake.advance(0); }), std::vector<json>{json::parse(R"({"state":"playing"})")});
}

// The list line is out before the click: a click that opens a menu keeps the main thread
// in the menu's loop until the user closes it.
TEST_F(ControllerTest, ListLineIsWrittenBeforeTheClick) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
  StatusOut out(pipeFds[1]);
  auto ctl = std::make_shared<Controller>(fake, *platform::parseUrl("http://127.0.0.1/live.m3u8"), std::nullopt,
                                          std::nullopt, out);
  fake.app.setDelegate(ctl);
  fake.app.run();
  std::string written;
  auto drain = [&] {
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) written.append(buffer, static_cast<size_t>(n));
  };
  std::vector<std::string> atClick;
  fake.picker->button->onClick = [&] {
    drain();
    atClick.push_back(written);
  };
  fake.advance(1);
  fake.sources[kPickSignal]->handler();
  ASSERT_EQ(atClick.size(), 2u);
  const std::string kList = "{\"list\":true}\n";
  for (const std::string& text : atClick) {
    ASSERT_GE(text.size(), kList.size());
    EXPECT_EQ(text.substr(text.size() - kList.size()), kList);
  }
  close(pipeFds[0]);
  close(pipeFds[1]);
}

// Anchors that are no rectangle, or lie beyond every screen, centre the window; one that
// reaches beyond its screen is cut to it.
TEST_F(ControllerTest, PlaceKeepsTheWindowOnTheScreens) {
  testsupport::TempDir dir("tvsender-test");
  dir.write("anchor", "100,50,80,1e300");
  auto ctl = start(std::nullopt, dir.file("anchor"));
  ASSERT_EQ(fake.window->frames.size(), 1u);
  EXPECT_EQ(fake.window->frames[0].y, 0);
  EXPECT_EQ(fake.window->frames[0].height, 850);
  for (const char* outside : {"5000,50,80,36", "100,50,80,-36", "100,50,80,0", "100,50,-80,36"}) {
    dir.write("anchor", outside);
    int centres = fake.window->centres;
    ctl->place();
    EXPECT_EQ(fake.window->centres, centres + 1) << outside;
  }
  EXPECT_EQ(fake.window->frames.size(), 1u);
}

}  // namespace
}  // namespace tvsender
