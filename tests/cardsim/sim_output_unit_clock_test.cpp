// The simulated output on a card clock that is not the host's, through the card API only:
// frames and sound on the card's clock (the record's card times, sound at 48,000 sample
// frames per card second locked to the frames), the clock calls against the host's clock,
// and the calls' refusals and scenario failures.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "tests/cardsim/cardsim_fixture.h"
#include "tests/cardsim/clock_bracket.h"

namespace cardsim_test {
namespace {

using json = nlohmann::json;

// A 16x8 mode at 100 frames a second: one slot every 10 ms.
constexpr int kW = 16;
constexpr int kH = 8;
constexpr int64_t kSlotNs = 10'000'000;
constexpr int64_t kNs = 1'000'000'000;
const BMDDisplayMode kFast = fourcc("fast");

json fastCard(const json& extra) {
  json card = {{"input", "none"},
               {"modes", {{{"code", "fast"}, {"width", kW}, {"height", kH},
                           {"frameDuration", 1000}, {"timeScale", 100000}}}}};
  for (const auto& item : extra.items()) card[item.key()] = item.value();
  return card;
}

// Plays like a player: each completion schedules the frame four slots on. Notes, in the
// completion callback, the card's completion timestamp of each frame by its slot.
class Player final : public IDeckLinkVideoOutputCallback {
 public:
  explicit Player(IDeckLinkOutput* output) : output_(output) {}
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }  // owned by the test

  HRESULT schedule(int64_t slot) {
    Ref<IDeckLinkMutableVideoFrame> frame;
    HRESULT hr = output_->CreateVideoFrame(kW, kH, kW * 4, bmdFormat8BitBGRA, 0, frame.out());
    if (hr != S_OK) return hr;
    {
      std::lock_guard<std::mutex> lock(mu_);
      slotOf_[frame.get()] = slot;
    }
    return output_->ScheduleVideoFrame(frame.get(), slot * 1000, 1000, 100000);
  }
  HRESULT ScheduledFrameCompleted(IDeckLinkVideoFrame* frame,
                                  BMDOutputFrameCompletionResult result) override {
    BMDTimeValue at = -1;
    const HRESULT hr = output_->GetFrameCompletionReferenceTimestamp(frame, kNs, &at);
    int64_t slot = -1;
    {
      std::lock_guard<std::mutex> lock(mu_);
      slot = slotOf_[frame];
      slotOf_.erase(frame);
      if (result == bmdOutputFrameCompleted && hr == S_OK) completedAt_[slot] = at;
      ++completions_;
    }
    cv_.notify_all();
    if (result == bmdOutputFrameCompleted && !stopping) schedule(slot + 4);
    return S_OK;
  }
  HRESULT ScheduledPlaybackHasStopped() override { return S_OK; }

  bool waitForCompletions(int n) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return completions_ >= n; });
  }
  std::map<int64_t, int64_t> completedAt() {
    std::lock_guard<std::mutex> lock(mu_);
    return completedAt_;
  }
  std::atomic<bool> stopping{false};

 private:
  IDeckLinkOutput* const output_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::map<IDeckLinkVideoFrame*, int64_t> slotOf_;
  std::map<int64_t, int64_t> completedAt_;  // slot -> completion timestamp, ns
  int completions_ = 0;
};

Bracketed hardwareNow(IDeckLinkOutput* output) {
  return bracketed([output](int64_t* ns) {
    BMDTimeValue inFrame = 0, perFrame = 0;
    return output->GetHardwareReferenceClock(kNs, ns, &inFrame, &perFrame) == S_OK;
  });
}

Bracketed streamNow(IDeckLinkOutput* output) {
  return bracketed([output](int64_t* ns) {
    double speed = 0;
    return output->GetScheduledStreamTime(kNs, ns, &speed) == S_OK && speed == 1.0;
  });
}

using CardClockOutputThreadsTest = CardsimTest;
using CardClockOutputTest = CardsimTest;

TEST_F(CardClockOutputThreadsTest, FramesAndSoundRunOnTheCardsClockNotTheHosts) {
  struct Case {
    double ppm;
    int64_t jitterUs;  // the callbacks come up to this late; the card's times stay exact
  };
  for (const Case& c : {Case{1000, 0}, Case{-1000, 0}, Case{-1000, 20000}}) {
    const double ppm = c.ppm;
    SCOPED_TRACE(std::to_string(ppm) + " ppm, jitter " + std::to_string(c.jitterUs) + " us");
    ScenarioFile scenario(
        json{{"cards", {fastCard({{"clock", {{"ppm", ppm}, {"jitter", c.jitterUs}}}})}}});
    RecordFile record;
    auto cards = allCards();
    auto output = query<IDeckLinkOutput>(cards[0].get(), IID_IDeckLinkOutput);
    ASSERT_TRUE(output);
    Player player(output.get());
    ASSERT_EQ(output->EnableVideoOutput(kFast, 0), S_OK);
    ASSERT_EQ(output->EnableAudioOutput(48000, 16, 2, 0), S_OK);
    ASSERT_EQ(output->SetScheduledFrameCompletionCallback(&player), S_OK);
    std::vector<int16_t> sound(9600 * 2, 0x0101);
    uint32_t written = 0;
    ASSERT_EQ(output->ScheduleAudioSamples(sound.data(), 9600, 0, 0, &written), S_OK);
    for (int k = 0; k < 4; ++k) ASSERT_EQ(player.schedule(k), S_OK);

    ASSERT_EQ(output->StartScheduledPlayback(0, 100000, 1.0), S_OK);
    const Bracketed hardware0 = hardwareNow(output.get());
    const Bracketed stream0 = streamNow(output.get());
    ASSERT_TRUE(player.waitForCompletions(40));
    // The timeline is the hardware clock's since the start of playback: read between two
    // readings of it, it lies between them.
    int64_t timeline[3] = {};
    {
      BMDTimeValue inFrame = 0, perFrame = 0;
      double speed = 0;
      ASSERT_EQ(output->GetHardwareReferenceClock(kNs, &timeline[0], &inFrame, &perFrame), S_OK);
      ASSERT_EQ(output->GetScheduledStreamTime(kNs, &timeline[1], &speed), S_OK);
      ASSERT_EQ(output->GetHardwareReferenceClock(kNs, &timeline[2], &inFrame, &perFrame), S_OK);
    }
    const Bracketed hardware1 = hardwareNow(output.get());
    const Bracketed stream1 = streamNow(output.get());
    player.stopping = true;
    ASSERT_EQ(output->StopScheduledPlayback(0, nullptr, 0), S_OK);
    BMDTimeValue stopped = -1;
    double speed = -1;
    EXPECT_EQ(output->GetScheduledStreamTime(kNs, &stopped, &speed), S_OK);
    EXPECT_EQ(stopped, 0);
    EXPECT_EQ(speed, 0.0);
    output->DisableAudioOutput();
    output->DisableVideoOutput();
    output->SetScheduledFrameCompletionCallback(nullptr);

    // The clock calls run at the card's rate against the host's clock.
    EXPECT_TRUE(ranAt(ppm, hardware0, hardware1));
    EXPECT_TRUE(ranAt(ppm, stream0, stream1));
    EXPECT_GE(stream0.value, 0);

    // Frame k begins k slots after frame 0 on the card's clock, exactly, and the completion
    // timestamp tells the same time.
    std::vector<json> frames;
    for (const json& line : record.lines()) {
      if (line["event"] == "frame" && line["result"] == "completed") frames.push_back(line);
    }
    ASSERT_GE(frames.size(), 40u);
    const int64_t start = frames[0]["cardNs"];
    const auto completedAt = player.completedAt();
    double lateness = 0;  // of the record's lines after the card times they tell, on the host
    for (size_t k = 0; k < 40; ++k) {
      SCOPED_TRACE(k);
      ASSERT_EQ(frames[k]["index"], static_cast<int64_t>(k));
      EXPECT_EQ(frames[k]["cardNs"].get<int64_t>() - start, static_cast<int64_t>(k) * kSlotNs);
      ASSERT_TRUE(completedAt.count(static_cast<int64_t>(k)));
      EXPECT_EQ(completedAt.at(static_cast<int64_t>(k)), frames[k]["cardNs"].get<int64_t>());
      // Shown no earlier than the host's clock reaches that card time (the card's epoch on
      // the host's clock from the first reading: card = (host - epoch) x rate).
      const double rate = 1 + ppm * 1e-6;
      const double earliest =
          static_cast<double>(hardware0.before) -
          static_cast<double>(hardware0.value - frames[k]["cardNs"].get<int64_t>()) / rate;
      EXPECT_GE(static_cast<double>(frames[k]["ns"].get<int64_t>()), earliest - 2);
      lateness += static_cast<double>(frames[k]["ns"].get<int64_t>()) - earliest;
    }
    // Up to 20 ms late at random is 10 ms on average; a busy machine only adds to it.
    if (c.jitterUs > 0) {
      EXPECT_GE(lateness / 40, 5e6);
    }
    for (const json& f : record.events("frame")) {
      EXPECT_NE(f["result"], "late") << "the card's slots do not move with its callbacks";
    }
    EXPECT_LE(start, hardware0.value);
    EXPECT_LE(timeline[0], start + timeline[1]);
    EXPECT_GE(timeline[2], start + timeline[1]);

    // Sound: block m (from 1) begins m x 10 ms after the start of playback on the card's
    // clock, with m x 480 sample frames played by its end: 48,000 per card second.
    std::vector<json> blocks;
    for (const json& line : record.lines()) {
      if (line["event"] == "sound") blocks.push_back(line);
    }
    ASSERT_GE(blocks.size(), 30u);
    for (size_t m = 1; m <= blocks.size(); ++m) {
      SCOPED_TRACE(m);
      const json& b = blocks[m - 1];
      EXPECT_EQ(b["played"], static_cast<int64_t>(m) * 480);
      EXPECT_EQ(b["cardNs"].get<int64_t>() - start, static_cast<int64_t>(m) * kSlotNs);
    }
    const json& last = blocks.back();
    EXPECT_EQ((last["played"].get<int64_t>() - blocks[0]["played"].get<int64_t>()) * kNs,
              48000 * (last["cardNs"].get<int64_t>() - blocks[0]["cardNs"].get<int64_t>()));
  }
}

TEST_F(CardClockOutputTest, TheHardwareClockCountsFramesOfTheEnabledMode) {
  ScenarioFile scenario(json{{"cards", {fastCard({{"clock", {{"ppm", 37.5}}}}), fastCard({})}}});
  auto cards = allCards();
  auto output = query<IDeckLinkOutput>(cards[0].get(), IID_IDeckLinkOutput);
  auto other = query<IDeckLinkOutput>(cards[1].get(), IID_IDeckLinkOutput);
  ASSERT_TRUE(output && other);
  BMDTimeValue hardware = -1, inFrame = -1, perFrame = -1;
  EXPECT_EQ(output->GetHardwareReferenceClock(kNs, &hardware, &inFrame, &perFrame), E_FAIL)
      << "no frames to count before video is enabled";
  ASSERT_EQ(output->EnableVideoOutput(kFast, 0), S_OK);
  EXPECT_EQ(output->GetHardwareReferenceClock(0, &hardware, &inFrame, &perFrame), E_INVALIDARG);
  EXPECT_EQ(output->GetHardwareReferenceClock(kNs, nullptr, &inFrame, &perFrame), E_INVALIDARG);
  for (BMDTimeScale scale : {kNs, BMDTimeScale{100000}, BMDTimeScale{48000}}) {
    SCOPED_TRACE(scale);
    ASSERT_EQ(output->GetHardwareReferenceClock(scale, &hardware, &inFrame, &perFrame), S_OK);
    EXPECT_EQ(perFrame, scale / 100);
    EXPECT_GE(inFrame, 0);
    EXPECT_LT(inFrame, perFrame);
    EXPECT_GE(hardware, 0);  // the card was made only just now: maybe not one tick ago
  }
  // The card without a clock is on the host's.
  ASSERT_EQ(other->EnableVideoOutput(kFast, 0), S_OK);
  const Bracketed hostCard = bracketed([&](int64_t* ns) {
    return other->GetHardwareReferenceClock(kNs, ns, &inFrame, &perFrame) == S_OK;
  });
  EXPECT_GE(hostCard.value, hostCard.before);
  EXPECT_LE(hostCard.value, hostCard.after);

  // Timestamps only for this output's frames, once completed.
  Ref<IDeckLinkMutableVideoFrame> mine, theirs;
  ASSERT_EQ(output->CreateVideoFrame(kW, kH, kW * 4, bmdFormat8BitBGRA, 0, mine.out()), S_OK);
  ASSERT_EQ(other->CreateVideoFrame(kW, kH, kW * 4, bmdFormat8BitBGRA, 0, theirs.out()), S_OK);
  BMDTimeValue at = -1;
  EXPECT_EQ(output->GetFrameCompletionReferenceTimestamp(mine.get(), kNs, &at), E_FAIL);
  EXPECT_EQ(output->GetFrameCompletionReferenceTimestamp(theirs.get(), kNs, &at), E_INVALIDARG);
  EXPECT_EQ(output->GetFrameCompletionReferenceTimestamp(nullptr, kNs, &at), E_INVALIDARG);
  EXPECT_EQ(output->GetFrameCompletionReferenceTimestamp(mine.get(), kNs, nullptr), E_INVALIDARG);

  BMDTimeValue stream = -1;
  double speed = -1;
  EXPECT_EQ(output->GetScheduledStreamTime(kNs, &stream, &speed), S_OK);
  EXPECT_EQ(stream, 0);
  EXPECT_EQ(speed, 0.0) << "not playing";
  EXPECT_EQ(output->GetScheduledStreamTime(0, &stream, &speed), E_INVALIDARG);
}

TEST_F(CardClockOutputTest, ReferenceStatusAndClockCallsTheScenarioFails) {
  const std::string house = "output-test-" + std::to_string(::getpid());
  struct Case {
    json card;
    HRESULT result;
    BMDReferenceStatus status;
  };
  const Case cases[] = {
      {fastCard({}), S_OK, bmdReferenceNotSupportedByHardware},
      {fastCard({{"clock", {{"ppm", 5}}}}), S_OK, bmdReferenceNotSupportedByHardware},
      {fastCard({{"clock", {{"reference", {{"name", house}, {"locked", true}}}}}}), S_OK,
       bmdReferenceLocked},
      {fastCard({{"clock", {{"reference", {{"name", house}, {"locked", false}}}}}}), S_OK,
       bmdReferenceUnlocked},
      {fastCard({{"playout", {{"fail", {"GetReferenceStatus"}}}}}), E_FAIL, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.card.dump());
    ScenarioFile scenario(json{{"cards", {c.card}}});
    auto cards = allCards();
    auto output = query<IDeckLinkOutput>(cards[0].get(), IID_IDeckLinkOutput);
    ASSERT_TRUE(output);
    BMDReferenceStatus status = 99;
    EXPECT_EQ(output->GetReferenceStatus(&status), c.result);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(output->GetReferenceStatus(nullptr), E_INVALIDARG);
  }
  std::remove(("/dev/shm/cardsim-reference-" + house).c_str());

  // Each clock call fails alone; the others still answer.
  const char* const calls[] = {"GetScheduledStreamTime", "GetHardwareReferenceClock",
                               "GetFrameCompletionReferenceTimestamp", "GetReferenceStatus"};
  for (const char* failing : calls) {
    SCOPED_TRACE(failing);
    ScenarioFile scenario(
        json{{"cards", {fastCard({{"output", "both"}, {"playout", {{"fail", {failing}}}}})}}});
    auto cards = allCards();
    for (int revision = 0; revision < 2; ++revision) {
      auto current = query<IDeckLinkOutput>(cards[0].get(), IID_IDeckLinkOutput);
      ASSERT_TRUE(current);
      ASSERT_EQ(current->EnableVideoOutput(kFast, 0), S_OK);
      BMDTimeValue a = -1, b = -1, c = -1;
      double speed = -1;
      BMDReferenceStatus status = 99;
      std::map<std::string, HRESULT> answers;
      // Through either revision's table: the same card.
      auto ask = [&](auto* output) {
        answers["GetScheduledStreamTime"] = output->GetScheduledStreamTime(kNs, &a, &speed);
        answers["GetHardwareReferenceClock"] = output->GetHardwareReferenceClock(kNs, &a, &b, &c);
        // No frame: refused as an argument, unless the scenario fails the call first.
        answers["GetFrameCompletionReferenceTimestamp"] =
            output->GetFrameCompletionReferenceTimestamp(nullptr, kNs, &a);
        answers["GetReferenceStatus"] = output->GetReferenceStatus(&status);
      };
      if (revision == 0) {
        ask(current.get());
      } else {
        auto older = query<IDeckLinkOutput_v15_3_1>(cards[0].get(), IID_IDeckLinkOutput_v15_3_1);
        ASSERT_TRUE(older);
        ask(older.get());
      }
      EXPECT_EQ(answers[failing], E_FAIL);
      EXPECT_EQ(answers["GetReferenceStatus"] == S_OK, std::string(failing) != "GetReferenceStatus");
      EXPECT_EQ(answers["GetHardwareReferenceClock"] == S_OK,
                std::string(failing) != "GetHardwareReferenceClock");
      EXPECT_EQ(answers["GetScheduledStreamTime"] == S_OK,
                std::string(failing) != "GetScheduledStreamTime");
      EXPECT_EQ(answers["GetFrameCompletionReferenceTimestamp"] == E_INVALIDARG,
                std::string(failing) != "GetFrameCompletionReferenceTimestamp");
      ASSERT_EQ(current->DisableVideoOutput(), S_OK);
    }
  }
}

}  // namespace
}  // namespace cardsim_test
