/*
 * Drives playoutWith against fake DeckLink objects and compares three results: the exit code, the
 * status lines and the ordered list of card calls. A Rig holds the fakes and collects what a run
 * leaves behind. setUp and tearDown spell out the expected call order, and the tests join, cut or
 * trim those lists to describe a full run, a refusal part way, or a run without sound. Comparisons
 * are on exact text, so a reordered call or a changed argument fails a test.
 */
#include "cardbridge/playout/playout.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <system_error>
#include <thread>
#include <string>
#include <vector>

#include "cardbridge/adapters.h"
#include "cardbridge/text.h"
#include "tests/support/filled_pipe.h"
#include "tests/cardbridge/fake_card.h"

namespace cardbridge {

namespace {

using fakes::FakeCard;
using fakes::FakeMode;
using fakes::FakeModeIterator;
using fakes::FakeOutput;

// One card whose current output plays a tiny mode, run through playoutWith with the status
// lines collected and a state of its own.
struct Rig {
  // 30000 / 1000 gives 30 frames a second. The sizes and rates here reappear as text in the
  // expected statuses and calls below, so they must change together.
  FakeMode tiny{modeCodeOf("tiny"), "tiny", 8, 4, 1000, 30000, bmdProgressiveFrame};
  FakeMode other{modeCodeOf("othr"), "other", 8, 4, 1000, 25000, bmdProgressiveFrame};
  FakeModeIterator iterator;
  FakeOutput<0> out;
  FakeCard card;
  Shared shared;
  std::vector<std::string> statuses;
  int watchdogs = 0;
  // Makes the watchdog starter throw, as std::thread does when the system cannot create a thread.
  bool watchdogRefused = false;

  Rig() {
    // The fakes are wired by address to sibling members, so a Rig has to stay where it was
    // constructed; a copy's iterator would still point at the first Rig's modes.
    iterator.modes = {&tiny, &other};
    out.modeIterator = &iterator;
    out.playable = {modeCodeOf("tiny"), modeCodeOf("othr")};
    out.buffered = 4800;  // the card's sound buffer is full: preroll schedules no sound
    card.offer(IID_IDeckLinkOutput, static_cast<IDeckLinkOutput*>(&out));
  }

  // Runs one playout to its end and returns its exit code; statuses, calls and the watchdog count
  // stay in the Rig for the test to read. With withOutput false the device entry carries a null
  // output, even though the fake card still offers the interface.
  int run(int32_t device = 0, const std::string& modeId = "tiny", uint32_t channels = 2,
          bool withOutput = true) {
    std::vector<Dev> devices;
    devices.push_back(Dev{ComRef<IDeckLink>(&card), withOutput ? makeOutput(&card) : nullptr,
                          "Card", false});
    testsupport::FilledPipe input;
    PlayoutEnv env;
    // The text arrives as a view, so it is copied into an owned string that can be read after the
    // run.
    env.status = [this](std::string_view text) { statuses.emplace_back(text); };
    env.inputFd = input.fd();
    env.shared = &shared;
    env.startWatchdog = [this](Shared&) {
      // Counted before the possible throw, so a refused start counts as an attempt too.
      ++watchdogs;
      if (watchdogRefused) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      // An empty thread is not joinable, and calling join() on it would throw, so the run has to
      // check before joining.
      return std::thread();
    };
    return playoutWith(std::move(devices), device, modeId, channels, env);
  }

  // The card calls after the mode listing.
  std::vector<std::string> playoutCalls() const {
    std::vector<std::string> calls;
    for (const std::string& call : out.calls) {
      // The support query is recorded with its arguments, hence the prefix match; rfind with
      // position 0 looks only at the start of the string.
      if (call.rfind("DoesSupportVideoMode", 0) == 0 || call == "GetDisplayModeIterator") continue;
      calls.push_back(call);
    }
    return calls;
  }
};

const std::string kRunningWithSound =
    R"({"state":"running","width":8,"height":4,"audio":true})";
const std::string kRunningSilent =
    R"({"state":"running","width":8,"height":4,"audio":false})";
const std::string kStopped = R"({"state":"stopped"})";

// The set-up, in order, up to the running line, for the tiny mode with sound.
std::vector<std::string> setUp(bool sound) {
  std::vector<std::string> calls = {"SetScheduledFrameCompletionCallback(cb)"};
  if (sound) calls.push_back("SetAudioCallback(cb)");
  calls.push_back("EnableVideoOutput('tiny',0)");
  if (sound) calls.push_back("EnableAudioOutput(48000,16,2,0)");
  // Four frames are queued before playback starts, at times 0, 1000, 2000 and 3000 on the 30000
  // scale, about 133 ms of picture.
  for (int i = 0; i < 4; ++i) {
    // The fake's frames offer no pixel buffer: each is scheduled as it was made.
    calls.push_back("CreateVideoFrame(8,4,32,'BGRA',0)");
    calls.push_back("ScheduleVideoFrame(frame," + std::to_string(i * 1000) + ",1000,30000)");
  }
  if (sound) {
    // The buffer level is asked for once and, at 4800, no call scheduling sound follows it.
    calls.push_back("BeginAudioPreroll()");
    calls.push_back("GetBufferedAudioSampleFrameCount()");
    calls.push_back("EndAudioPreroll()");
  }
  calls.push_back("StartScheduledPlayback(0,30000,1.000000)");
  return calls;
}

// Playback stops before the outputs are disabled, and the callbacks are cleared last. The audio
// callback is cleared even in a silent run, which never set one.
std::vector<std::string> tearDown(bool sound) {
  std::vector<std::string> calls = {"StopScheduledPlayback(0,null,0)", "DisableVideoOutput()"};
  if (sound) calls.push_back("DisableAudioOutput()");
  calls.push_back("SetScheduledFrameCompletionCallback(null)");
  calls.push_back("SetAudioCallback(null)");
  return calls;
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(PlayoutModeTest, SetsUpPlaysUntilTheInputEndsThenTearsDown) {
  for (const bool sound : {true, false}) {
    Rig rig;
    EXPECT_EQ(rig.run(0, "tiny", sound ? 2 : 0), 0);
    EXPECT_EQ(rig.playoutCalls(), joined(setUp(sound), tearDown(sound))) << "sound " << sound;
    EXPECT_EQ(rig.statuses,
              (std::vector<std::string>{sound ? kRunningWithSound : kRunningSilent, kStopped}));
    EXPECT_EQ(rig.watchdogs, 1);
    EXPECT_TRUE(rig.shared.stop.load());  // set before the watchdog is joined
  }
}

// A refusal gives exactly one status, with no stopped line after it, and no tear-down calls. Exit
// code 3 stands for a missing device, 2 for the other refusals.
TEST(PlayoutModeTest, EachRefusalHasItsStatusAndExitCode) {
  struct Case {
    const char* what;
    int32_t device;
    std::string modeId;
    bool withOutput;
    std::set<std::string> failing;
    int exitCode;
    std::string status;
    // The count includes the refused call itself. With sound, the list has 4 opening calls, 8 for
    // the frames, 3 for the sound preroll and 1 start, 16 in all; a refused CreateVideoFrame
    // therefore ends the run at 5, and a refused ScheduleVideoFrame at 6.
    size_t setUpCalls;  // how many of setUp(true) happen
  };
  const std::vector<Case> cases = {
      {"device past the end", 1, "tiny", true, {}, 3,
       R"({"state":"error","error":"That device is not connected."})", 0},
      {"negative device", -1, "tiny", true, {}, 3,
       R"({"state":"error","error":"That device is not connected."})", 0},
      {"no output", 0, "tiny", false, {}, 2,
       R"({"state":"error","error":"This device cannot play out."})", 0},
      {"mode not offered", 0, "Hp30", true, {}, 2,
       R"({"state":"error","error":"This device cannot play that format."})", 0},
      {"mode id not four bytes", 0, "tin", true, {}, 2,
       R"({"state":"error","error":"This device cannot play that format."})", 0},
      {"video refused", 0, "tiny", true, {"EnableVideoOutput"}, 2,
       R"({"state":"error","error":"The device would not open. Is another app using it?"})", 3},
      {"frame callback refused", 0, "tiny", true, {"SetScheduledFrameCompletionCallback"}, 2,
       R"({"state":"error","error":"The device would not open. Is another app using it?"})", 1},
      {"preroll frame not made", 0, "tiny", true, {"CreateVideoFrame"}, 2,
       R"({"state":"error","error":"The device would not start playing."})", 5},
      {"preroll frame not taken", 0, "tiny", true, {"ScheduleVideoFrame"}, 2,
       R"({"state":"error","error":"The device would not start playing."})", 6},
      {"playback refused", 0, "tiny", true, {"StartScheduledPlayback"}, 2,
       R"({"state":"error","error":"The device would not start playing."})", 16},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.out.failing = c.failing;
    EXPECT_EQ(rig.run(c.device, c.modeId, 2, c.withOutput), c.exitCode) << c.what;
    EXPECT_EQ(rig.statuses, std::vector<std::string>{c.status}) << c.what;
    const std::vector<std::string> all = setUp(true);
    EXPECT_EQ(rig.playoutCalls(),
              std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(c.setUpCalls)))
        << c.what;
    // This holds for refused playback as well, so the watchdog may start only once
    // StartScheduledPlayback has succeeded.
    EXPECT_EQ(rig.watchdogs, 0) << c.what;
  }
}

TEST(PlayoutModeTest, RefusedSoundOrWatchdogStillPlays) {
  Rig sound;
  // The refused EnableAudioOutput call is still recorded, so it remains in the expected list.
  sound.out.failing = {"EnableAudioOutput"};
  EXPECT_EQ(sound.run(), 0);
  EXPECT_EQ(sound.statuses, (std::vector<std::string>{kRunningSilent, kStopped}));
  // Sound asked for and refused: no preroll sound and nothing to disable at the end.
  std::vector<std::string> expected = setUp(true);
  // Removes entries 12 to 14 of the 16, counting from 0, and keeps the final
  // StartScheduledPlayback.
  expected.erase(expected.end() - 4, expected.end() - 1);  // the sound preroll
  EXPECT_EQ(sound.playoutCalls(), joined(expected, tearDown(false)));

  Rig watchdog;
  // The exception from the starter must not end the run: the calls and statuses match those of a
  // run with a watchdog.
  watchdog.watchdogRefused = true;
  EXPECT_EQ(watchdog.run(), 0);
  EXPECT_EQ(watchdog.statuses, (std::vector<std::string>{kRunningWithSound, kStopped}));
  EXPECT_EQ(watchdog.playoutCalls(), joined(setUp(true), tearDown(true)));
}

TEST(PlayoutModeTest, TheLastOfTwoEntriesWithTheSameCodeIsPlayed) {
  Rig rig;
  // Shares its code with the first entry but measures 16 by 2 instead of 8 by 4, so the size in
  // the running line tells which entry was chosen.
  FakeMode later{modeCodeOf("tiny"), "tiny again", 16, 2, 1000, 30000, bmdProgressiveFrame};
  rig.iterator.modes.push_back(&later);
  EXPECT_EQ(rig.run(0, "tiny", 0), 0);
  EXPECT_EQ(rig.statuses.front(), R"({"state":"running","width":16,"height":2,"audio":false})");
}

}  // namespace

}  // namespace cardbridge
