/*
 * Runs captureWith from start to stop against a fake card, a scripted input and a recording sink,
 * and checks three things: the calls made on the input, the status packets sent and the exit code.
 * Rig wires the fakes together, and fullRun gives the call sequence that the other expectations
 * are cut from. The typed tests repeat for both input revisions, while the device and connection
 * tests use revision 0 alone. capLast and capEndClaimed are process-wide, so they carry over from
 * one run to the next.
 */
#include "cardbridge/capture/capture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "cardbridge/capture/capture_watchdog.h"
#include "cardbridge/capture/heartbeat.h"
#include "tests/support/filled_pipe.h"
#include "tests/cardbridge/capture/fake_capture.h"

namespace cardbridge {

namespace {

using fakes::FakeCard;
using fakes::ScriptedInput;
using fakes::Sink;

// Statuses are compared as whole strings, so a change in key order or spacing fails the tests as
// well.
const std::string kRunning = R"({"state":"running"})";
const std::string kStopped = R"({"state":"stopped"})";

// One card with an input of either revision, run through captureWith with fakes around it.
template <int R>
struct Rig {
  FakeCard card;
  ScriptedInput<R> input;
  Sink sink;
  int watchdogs = 0;
  bool watchdogStarts = true;
  bool endOpenForTheWatchdog = false;  // at its start, the watchdog could claim the end

  // Only one interface ID is offered, so a run with R = 1 succeeds only if the capture falls back
  // to the 15.3.1 input.
  Rig() {
    card.offer(R == 0 ? IID_IDeckLinkInput : IID_IDeckLinkInput_v15_3_1,
               static_cast<IDeckLinkInputRev<R>*>(&input));
    sink.now = 777;
  }

  // Returns captureWith's exit code. The device list always holds exactly one card, so 0 is the
  // only valid index. The pipe is a local because its descriptor has to stay open until
  // captureWith returns.
  int run(int32_t device = 0, const std::string& connection = "", bool hasInput = true,
          const std::string& stdinBytes = "") {
    std::vector<Dev> devices;
    devices.push_back(Dev{ComRef<IDeckLink>(&card), nullptr, "Card", hasInput});
    testsupport::FilledPipe stop(stdinBytes);
    CaptureEnv env;
    env.io = sink.io();
    env.stopFd = stop.fd();
    env.startWatchdog = [this] {
      ++watchdogs;
      // Sampled inside the hook because the stop claims the end again, so by the time run returns
      // the flag no longer shows what the watchdog would have seen.
      endOpenForTheWatchdog = !capEndClaimed.load();
      return watchdogStarts;
    };
    return captureWith(std::move(devices), device, connection, env);
  }
};

// Order matters here: a run that is refused early is expected to match a prefix of this list, and
// a completed one all eight entries.
std::vector<std::string> fullRun() {
  return {"SetCallback(cb)",       "EnableVideoInput('Hp30','2vuy',1)",
          "EnableAudioInput(48000,16,2)", "StartStreams()",
          "StopStreams()",         "DisableVideoInput()",
          "DisableAudioInput()",   "SetCallback(null)"};
}

template <typename T>
class CaptureModeTest : public ::testing::Test {};
// Typed tests are parameterised by types, not values, so the revision number is wrapped in one.
template <int R>
struct Revision {
  static constexpr int value = R;
};
using Revisions = ::testing::Types<Revision<0>, Revision<1>>;
TYPED_TEST_SUITE(CaptureModeTest, Revisions);

TYPED_TEST(CaptureModeTest, RunsUntilTheStopRequestThenStops) {
  Rig<TypeParam::value> rig;
  // Cleared so that the 777 checked below can only come from this run's clock.
  capLast.store(0);
  capEndClaimed.store(true);  // as an earlier capture in this process left it
  EXPECT_EQ(rig.run(0, "", true, "anything at all is thrown away"), 0);
  EXPECT_EQ(rig.input.calls, fullRun());
  EXPECT_EQ(rig.sink.statuses(), (std::vector<std::string>{kRunning, kStopped}));
  // Counts packets of every type, so nothing but the two statuses may have been sent.
  EXPECT_EQ(rig.sink.sent.size(), 2u);
  EXPECT_EQ(rig.watchdogs, 1);
  EXPECT_EQ(capLast.load(), 777);  // stored before the watchdog starts, and at the stop
  EXPECT_TRUE(rig.endOpenForTheWatchdog);
  // "stopped" told the end: a watchdog that wakes now to an old heartbeat says nothing.
  EXPECT_FALSE(claimCaptureEnd());
}

TYPED_TEST(CaptureModeTest, EachRefusalHasItsStatusAndExitCode) {
  struct Case {
    const char* what;
    std::set<std::string> failing;
    int exitCode;
    std::vector<std::string> statuses;
    size_t calls;  // how many of fullRun() happen
  };
  // A refused call is still logged, so it is included in the count: with StartStreams failing, the
  // four calls are SetCallback, EnableVideoInput, EnableAudioInput and StartStreams. A bare method
  // name fails every form of that call, whereas "SetCallback(null)" fails only the final clearing
  // and lets the registration through.
  const std::vector<Case> cases = {
      {"video input refused", {"EnableVideoInput"}, 2,
       {R"({"state":"error","error":"The input would not open. Is another app using it?"})"}, 2},
      {"sound input refused", {"EnableAudioInput"}, 0,
       {R"({"warning":"no sound input"})", kRunning, kStopped}, 8},
      {"streams refused", {"StartStreams"}, 2,
       {R"({"state":"error","error":"The input would not start."})"}, 4},
      {"callback refused", {"SetCallback"}, 2,
       {R"({"state":"error","error":"The input would not open. Is another app using it?"})"}, 1},
      {"stop calls refused", {"StopStreams", "DisableVideoInput", "SetCallback(null)"}, 0,
       {kRunning, kStopped}, 8},
  };
  for (const Case& c : cases) {
    Rig<TypeParam::value> rig;
    rig.input.failing = c.failing;
    EXPECT_EQ(rig.run(), c.exitCode) << c.what;
    EXPECT_EQ(rig.sink.statuses(), c.statuses) << c.what;
    const auto all = fullRun();
    EXPECT_EQ(rig.input.calls, std::vector<std::string>(all.begin(), all.begin() + c.calls))
        << c.what;
    // The watchdog belongs to a capture that got going, so a refused start must not launch one.
    EXPECT_EQ(rig.watchdogs, c.exitCode == 0 ? 1 : 0) << c.what;
  }
}

TYPED_TEST(CaptureModeTest, WatchdogThatCannotStartLeavesTheCaptureRunning) {
  Rig<TypeParam::value> rig;
  rig.watchdogStarts = false;
  EXPECT_EQ(rig.run(), 0);
  EXPECT_EQ(rig.input.calls, fullRun());
  EXPECT_EQ(rig.sink.statuses(), (std::vector<std::string>{kRunning, kStopped}));
}

// The typed suite registers as CaptureModeTest/0 and CaptureModeTest/1, so this plain suite of the
// same name doesn't clash with it.
TEST(CaptureModeTest, CardsThatCannotCapture) {
  const std::string notConnected =
      R"({"state":"error","error":"That device is not connected or cannot capture."})";
  struct Case {
    const char* what;
    int32_t device;
    bool hasInput;
    bool offersInput;
    int exitCode;
    std::string status;
  };
  // Exit code 3 means the device list already rules the card out, by index or by its input flag.
  // Code 2 here means the list promised an input but the card didn't hand one over.
  const Case cases[] = {
      {"device -1", -1, true, true, 3, notConnected},
      {"one past the end", 1, true, true, 3, notConnected},
      {"no input", 0, false, true, 3, notConnected},
      {"input gone by now", 0, true, false, 2,
       R"({"state":"error","error":"That device cannot capture."})"},
  };
  for (const Case& c : cases) {
    Rig<0> rig;
    // With no offers left, the card answers for no input interface although its list entry still
    // says hasInput.
    if (!c.offersInput) rig.card.offers.clear();
    EXPECT_EQ(rig.run(c.device, "", c.hasInput), c.exitCode) << c.what;
    EXPECT_EQ(rig.sink.statuses(), std::vector<std::string>{c.status}) << c.what;
    EXPECT_TRUE(rig.input.calls.empty()) << c.what;
  }
}

TEST(CaptureModeTest, ConnectionNames) {
  EXPECT_EQ(connectionValue("sdi"), 1);
  EXPECT_EQ(connectionValue("hdmi"), 2);
  for (const char* other : {"SDI", "Hdmi", "", "sdi ", "optical"}) {
    EXPECT_EQ(connectionValue(other), std::nullopt) << other;
  }

  // The current configuration revision first, the previous one when it is not offered
  // (or offered without an object); without either the capture runs on.
  struct Case {
    const char* what;
    std::string connection;
    // Value 2 registers a null pointer under the current ID, so a successful query alone must not
    // be taken as proof of a usable object.
    int currentOffer;   // 0 none, 1 offered, 2 succeeds without an object
    bool previousOffer;
    std::vector<std::string> current, previous;
  };
  const std::vector<Case> cases = {
      {"sdi, current", "sdi", 1, true, {"SetInt('vicn',1)"}, {}},
      {"hdmi, previous only", "hdmi", 0, true, {}, {"SetInt('vicn',2)"}},
      {"hdmi, current empty", "hdmi", 2, true, {}, {"SetInt('vicn',2)"}},
      {"sdi, neither", "sdi", 0, false, {}, {}},
      {"upper case changes nothing", "SDI", 1, true, {}, {}},
  };
  for (const Case& c : cases) {
    Rig<0> rig;
    fakes::FakeConfiguration<0> current;
    fakes::FakeConfiguration<1> previous;
    if (c.currentOffer) {
      rig.card.offer(IID_IDeckLinkConfiguration,
                     c.currentOffer == 1 ? static_cast<IDeckLinkConfiguration*>(&current) : nullptr);
    }
    if (c.previousOffer) {
      rig.card.offer(IID_IDeckLinkConfiguration_v15_3_1,
                     static_cast<IDeckLinkConfiguration_v15_3_1*>(&previous));
    }
    EXPECT_EQ(rig.run(0, c.connection), 0) << c.what;
    // Both logs are checked so that the setting lands on one revision only: with "sdi" and both
    // offered, the current one gets SetInt and the previous one stays untouched.
    EXPECT_EQ(current.log, c.current) << c.what;
    EXPECT_EQ(previous.log, c.previous) << c.what;
    // A configuration interface that was used is given back.
    EXPECT_EQ(current.releases, static_cast<int>(c.current.size())) << c.what;
    EXPECT_EQ(previous.releases, static_cast<int>(c.previous.size())) << c.what;
    EXPECT_EQ(rig.input.calls, fullRun()) << c.what;
  }
}

}  // namespace

}  // namespace cardbridge
