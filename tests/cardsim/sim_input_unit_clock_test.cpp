// Inputs on a card clock that is not the host's, through the card API: an input without a
// cable runs on its own card's clock; a cabled input from a card whose clock runs 1000 ppm
// fast locks to the source's clock, so its frames come at the source's rate, each slot's
// picture once (none lost, none doubled), and with sound each frame brings, sample for
// sample, the sound that follows on from the last one and the picture that showed when it
// began on the source's clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "tests/cardsim/cardsim_fixture.h"
#include "tests/cardsim/clock_bracket.h"
#include "tests/cardsim/input_recorder.h"
#include "tests/support/sound_match.h"

namespace cardsim_test {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;
using CabledInputClockThreadsTest = CardsimTest;
using InputClockThreadsTest = CardsimTest;

constexpr int kW = 16;
constexpr int kH = 8;
constexpr int64_t kSlotNs = 10'000'000;  // 100 frames a second
constexpr int64_t kNs = 1'000'000'000;
constexpr double kSourcePpm = 1000;
constexpr uint32_t kMode = fourcc("f100");
constexpr int kTags = 50;  // slot k shows grey 10 + 4 (k mod 50)
constexpr size_t kFrames = 100;  // frames judged, from the first with the signal
constexpr size_t kSettle = 20;   // of which the first ones come before the pictures flow

int greyOf(int64_t slot) { return 10 + 4 * static_cast<int>(slot % kTags); }

// The slot (mod kTags) whose grey a captured '2vuy' picture shows, from its first Y.
int tagOf(const Arrival& a) {
  const double grey = (a.pixels[1] - 16) * 255.0 / 219.0;
  return static_cast<int>(std::lround((grey - 10) / 4)) % kTags;
}

// Plays slot k's grey in slot k, four slots ahead, from the card's completion callback.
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
    auto buffer = query<IDeckLinkVideoBuffer>(frame.get(), IID_IDeckLinkVideoBuffer);
    void* bytes = nullptr;
    buffer->StartAccess(bmdBufferAccessWrite);
    buffer->GetBytes(&bytes);
    std::memset(bytes, greyOf(slot), kW * kH * 4);
    buffer->EndAccess(bmdBufferAccessWrite);
    {
      std::lock_guard<std::mutex> lock(mu_);
      slotOf_[frame.get()] = slot;
    }
    return output_->ScheduleVideoFrame(frame.get(), slot * 1000, 1000, 100000);
  }
  HRESULT ScheduledFrameCompleted(IDeckLinkVideoFrame* frame, BMDOutputFrameCompletionResult) override {
    int64_t slot;
    {
      std::lock_guard<std::mutex> lock(mu_);
      slot = slotOf_[frame];
      slotOf_.erase(frame);
    }
    if (!stopping) schedule(slot + 4);
    return S_OK;
  }
  HRESULT ScheduledPlaybackHasStopped() override { return S_OK; }
  std::atomic<bool> stopping{false};

 private:
  IDeckLinkOutput* const output_;
  std::mutex mu_;
  std::unordered_map<IDeckLinkVideoFrame*, int64_t> slotOf_;
};

// Noise, so that any two stereo frames of it say where they were played.
std::vector<int16_t> noise(size_t sampleFrames) {
  std::vector<int16_t> samples(sampleFrames * 2);
  uint32_t x = 4242;
  for (auto& s : samples) {
    x = x * 1664525u + 1013904223u;
    s = static_cast<int16_t>(x >> 16);
  }
  return samples;
}

bool inputHardwareNs(IDeckLinkInput* input, int64_t* ns) {
  BMDTimeValue inFrame = 0, perFrame = 0;
  return input->GetHardwareReferenceClock(kNs, ns, &inFrame, &perFrame) == S_OK;
}

TEST_F(CabledInputClockThreadsTest, FramesComeAtTheSourcesRateEachPictureOnce) {
  for (bool sound : {false, true}) {
    SCOPED_TRACE(sound ? "with sound" : "without sound");
    const std::string cable = "clock-test-" + std::to_string(::getpid()) + (sound ? "-s" : "-v");
    const json mode = {{"code", "f100"}, {"width", kW}, {"height", kH}, {"frameDuration", 1000},
                       {"timeScale", 100000}};
    ScenarioFile scenario(json{
        {"cards",
         {{{"input", "none"}, {"modes", {mode}}, {"clock", {{"ppm", kSourcePpm}}}},
          {{"output", "none"}, {"modes", {mode}}}}},
        {"cables", {{{"name", cable}, {"output", 0}, {"input", 1}}}}});
    auto cards = allCards();
    ASSERT_EQ(cards.size(), 2u);

    InputRecorder recorder;
    auto input = query<IDeckLinkInput>(cards[1].get(), IID_IDeckLinkInput);
    ASSERT_TRUE(input);
    ASSERT_EQ(input->SetCallback(&recorder), S_OK);
    ASSERT_EQ(input->EnableVideoInput(kMode, bmdFormat8BitYUV, 0), S_OK);
    if (sound) {
      ASSERT_EQ(input->EnableAudioInput(48000, 16, 2), S_OK);
    }
    ASSERT_EQ(input->StartStreams(), S_OK);

    auto output = query<IDeckLinkOutput>(cards[0].get(), IID_IDeckLinkOutput);
    ASSERT_TRUE(output);
    Player player(output.get());
    ASSERT_EQ(output->EnableVideoOutput(kMode, 0), S_OK);
    ASSERT_EQ(output->SetScheduledFrameCompletionCallback(&player), S_OK);
    const std::vector<int16_t> played = noise(48000);  // one second, what the card buffers
    if (sound) {
      ASSERT_EQ(output->EnableAudioOutput(48000, 16, 2, 0), S_OK);
      uint32_t written = 0;
      ASSERT_EQ(output->ScheduleAudioSamples(const_cast<int16_t*>(played.data()), 48000, 0, 0, &written),
                S_OK);
    }
    for (int k = 0; k < 4; ++k) ASSERT_EQ(player.schedule(k), S_OK);
    ASSERT_EQ(output->StartScheduledPlayback(0, 100000, 1.0), S_OK);

    // From the first frame with the signal, for a second: the sound's second, once the
    // input's cushion of it has built up.
    size_t first = 0;
    for (;; ++first) {
      ASSERT_TRUE(recorder.waitForFrames(first + 1, 5s));
      if (recorder.frames()[first].flags == 0) break;
    }
    const Bracketed locked0 = bracketed([&](int64_t* ns) { return inputHardwareNs(input.get(), ns); });
    ASSERT_TRUE(recorder.waitForFrames(first + kFrames));
    const Bracketed locked1 = bracketed([&](int64_t* ns) { return inputHardwareNs(input.get(), ns); });
    player.stopping = true;
    ASSERT_EQ(output->StopScheduledPlayback(0, nullptr, 0), S_OK);
    ASSERT_EQ(input->StopStreams(), S_OK);
    input->SetCallback(nullptr);
    output->SetScheduledFrameCompletionCallback(nullptr);
    output->DisableAudioOutput();
    output->DisableVideoOutput();
    std::remove(("/dev/shm/cardsim-cable-" + cable).c_str());

    // The input's clock runs at the source's rate while it takes its signal.
    EXPECT_TRUE(ranAt(kSourcePpm, locked0, locked1));

    // Frame after frame, one period apart on that clock, each bringing the next slot's
    // picture, once the first pictures are on the cable (until then the oldest one comes
    // again, with sound while the cushion builds). A frame the busy machine made the input
    // drop starts a new stretch.
    const std::vector<Arrival> frames = recorder.frames();
    int checked = 0;
    for (size_t i = first + kSettle; i + 1 < first + kFrames; ++i) {
      const Arrival& a = frames[i];
      const Arrival& b = frames[i + 1];
      ASSERT_EQ(a.flags, 0u) << i;
      ASSERT_EQ(b.flags, 0u) << i + 1;
      if (b.arrivedNs - a.arrivedNs != kSlotNs) continue;
      EXPECT_EQ(tagOf(b), (tagOf(a) + 1) % kTags) << "frame " << i + 1;
      ++checked;
    }
    EXPECT_GE(checked, 60);

    if (!sound) continue;
    // The sound stream's timeline: each packet starts where the one before ended.
    for (size_t i = 1; i < first + kFrames; ++i) {
      ASSERT_EQ(frames[i].packetTime, frames[i - 1].packetTime + frames[i - 1].soundFrames) << i;
    }
    // What was heard, once it came, is one piece of what was played.
    std::vector<int16_t> heard;
    for (size_t i = first; i < first + kFrames; ++i) {
      const auto* s = reinterpret_cast<const int16_t*>(frames[i].soundBytes.data());
      heard.insert(heard.end(), s, s + frames[i].soundBytes.size() / 2);
    }
    size_t from = 0, to = heard.size();
    while (from < to && heard[from] == 0 && heard[from + 1] == 0) from += 2;
    while (to > from && heard[to - 1] == 0 && heard[to - 2] == 0) to -= 2;
    const std::vector<int16_t> piece(heard.begin() + static_cast<std::ptrdiff_t>(from),
                                     heard.begin() + static_cast<std::ptrdiff_t>(to));
    EXPECT_GE(piece.size(), 2u * 24000) << "half a second of sound at least";
    EXPECT_EQ(testsupport::longestPlayedStretch(played, piece), piece.size());

    // And each frame's picture is the one that showed when its sound began: sample s of
    // the played sound began 10 ms + s / 48 kHz after the start of playback, in slot
    // 1 + s / 480.
    std::unordered_map<uint64_t, size_t> where;
    auto key = [](const int16_t* s) {
      return static_cast<uint64_t>(static_cast<uint16_t>(s[0])) << 16 | static_cast<uint16_t>(s[1]);
    };
    for (size_t i = 0; i < played.size(); i += 2) where.emplace(key(&played[i]), i / 2);
    int paired = 0;
    for (size_t i = first; i < first + kFrames; ++i) {
      const auto* s = reinterpret_cast<const int16_t*>(frames[i].soundBytes.data());
      const auto found = where.find(key(s));
      if (found == where.end() || found->second + 480 > 48000 ||
          std::memcmp(s, &played[found->second * 2], 480 * 4) != 0) {
        continue;  // silence, or a frame whose sound is not all played sound
      }
      EXPECT_EQ(tagOf(frames[i]), static_cast<int>((1 + found->second / 480) % kTags)) << "frame " << i;
      ++paired;
    }
    EXPECT_GE(paired, 50);
  }
}

TEST_F(InputClockThreadsTest, AnInputWithoutACableRunsOnItsOwnCardsClock) {
  ScenarioFile scenario(json{
      {"cards",
       {{{"output", "none"},
         {"modes", {{{"code", "f100"}, {"width", kW}, {"height", kH}, {"frameDuration", 1000},
                     {"timeScale", 100000}}}},
         {"clock", {{"ppm", -1000}}},
         {"capture", {{"signal", {{{"from", 0}, {"mode", "f100"}}}}}}}}}});
  auto cards = allCards();
  InputRecorder recorder;
  auto input = query<IDeckLinkInput>(cards[0].get(), IID_IDeckLinkInput);
  ASSERT_TRUE(input);
  BMDTimeValue hardware = 0, inFrame = 0, perFrame = 0;
  EXPECT_EQ(input->GetHardwareReferenceClock(kNs, &hardware, &inFrame, &perFrame), E_FAIL)
      << "no frames to count before video is enabled";
  ASSERT_EQ(input->SetCallback(&recorder), S_OK);
  ASSERT_EQ(input->EnableVideoInput(kMode, bmdFormat8BitYUV, 0), S_OK);
  ASSERT_EQ(input->EnableAudioInput(48000, 16, 2), S_OK);
  ASSERT_EQ(input->StartStreams(), S_OK);
  const Bracketed first = bracketed([&](int64_t* ns) { return inputHardwareNs(input.get(), ns); });
  ASSERT_TRUE(recorder.waitForFrames(30));
  const Bracketed last = bracketed([&](int64_t* ns) { return inputHardwareNs(input.get(), ns); });
  ASSERT_EQ(input->GetHardwareReferenceClock(100000, &hardware, &inFrame, &perFrame), S_OK);
  EXPECT_EQ(perFrame, 1000);
  EXPECT_LT(inFrame, perFrame);
  ASSERT_EQ(input->StopStreams(), S_OK);
  input->SetCallback(nullptr);

  EXPECT_TRUE(ranAt(-1000, first, last));
  const std::vector<Arrival> frames = recorder.frames();
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frames[i].streamTime, static_cast<int64_t>(i) * 1000);
    EXPECT_EQ(frames[i].arrivedDurationNs, kSlotNs);
    EXPECT_EQ(frames[i].packetTime, static_cast<int64_t>(i) * 480);
    // One period on after the other, unless the busy machine made the card drop frames.
    if (i > 0 && frames[i].arrivedNs - frames[i - 1].arrivedNs != kSlotNs) {
      EXPECT_GT(frames[i].arrivedNs - frames[i - 1].arrivedNs, 2 * kSlotNs);
    }
  }
}

}  // namespace
}  // namespace cardsim_test
