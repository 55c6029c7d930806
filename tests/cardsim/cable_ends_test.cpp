// The loopback cable in one process, through the card API only: what one card's output
// shows and plays comes back on the cabled card's input, the input has no signal while
// nothing plays, and either side may start first.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include "cardbridge/convert/rgba_convert.h"
#include "tests/cardsim/cardsim_fixture.h"
#include "tests/cardsim/input_recorder.h"
#include "tests/support/natural_picture.h"
#include "tests/support/sound_match.h"

namespace cardsim_test {
namespace {

using namespace std::chrono_literals;
using LoopbackThreadsTest = CardsimTest;

constexpr int kWidth = 320, kHeight = 180;
constexpr uint32_t kMode = fourcc("lp50");

// A cable of its own for each test, removed from /dev/shm afterwards.
class Cable {
 public:
  Cable() : name_("test-" + std::to_string(::getpid()) + "-" + std::to_string(++serial_)) {}
  ~Cable() { std::remove(("/dev/shm/cardsim-cable-" + name_).c_str()); }
  const std::string& name() const { return name_; }

 private:
  static inline int serial_ = 0;
  std::string name_;
};

std::string scenarioFor(const Cable& cable) {
  const std::string mode = R"({"code": "lp50", "name": "Loop 50", "width": 320, "height": 180,
                                "frameDuration": 1000, "timeScale": 50000})";
  return R"({"cards": [{"name": "Out", "input": "none", "modes": [)" + mode +
         R"(]}, {"name": "In", "output": "none", "modes": [)" + mode +
         R"(]}], "cables": [{"name": ")" + cable.name() + R"(", "output": 0, "input": 1}]})";
}

// Sound no tone could be mistaken for: every sample different from its neighbours.
std::vector<int16_t> playedSound(size_t sampleFrames) {
  std::vector<int16_t> samples(sampleFrames * 2);
  uint32_t x = 99;
  for (size_t i = 0; i < sampleFrames; ++i) {
    x = x * 1103515245u + 12345u;
    samples[i * 2] = static_cast<int16_t>(x >> 16);
    samples[i * 2 + 1] = static_cast<int16_t>(~(x >> 16));
  }
  return samples;
}

class Player {
 public:
  explicit Player(IDeckLink* card) : output_(query<IDeckLinkOutput>(card, IID_IDeckLinkOutput)) {}

  void start(const std::vector<uint8_t>& bgra, const std::vector<int16_t>& sound) {
    ASSERT_TRUE(output_);
    ASSERT_EQ(output_->EnableVideoOutput(kMode, 0), S_OK);
    ASSERT_EQ(output_->EnableAudioOutput(48000, 16, 2, 0), S_OK);
    Ref<IDeckLinkMutableVideoFrame> frame;
    ASSERT_EQ(output_->CreateVideoFrame(kWidth, kHeight, kWidth * 4, bmdFormat8BitBGRA, 0, frame.out()),
              S_OK);
    auto buffer = query<IDeckLinkVideoBuffer>(frame.get(), IID_IDeckLinkVideoBuffer);
    ASSERT_TRUE(buffer);
    void* bytes = nullptr;
    buffer->StartAccess(bmdBufferAccessWrite);
    ASSERT_EQ(buffer->GetBytes(&bytes), S_OK);
    std::memcpy(bytes, bgra.data(), bgra.size());
    buffer->EndAccess(bmdBufferAccessWrite);
    ASSERT_EQ(output_->ScheduleVideoFrame(frame.get(), 0, 1000, 50000), S_OK);
    uint32_t written = 0;
    ASSERT_EQ(output_->ScheduleAudioSamples(const_cast<int16_t*>(sound.data()),
                                            static_cast<uint32_t>(sound.size() / 2), 0, 0, &written),
              S_OK);
    ASSERT_EQ(output_->StartScheduledPlayback(0, 50000, 1.0), S_OK);
  }
  void stop() {
    ASSERT_EQ(output_->StopScheduledPlayback(0, nullptr, 0), S_OK);
    output_->DisableAudioOutput();
    output_->DisableVideoOutput();
  }

 private:
  Ref<IDeckLinkOutput> output_;
};

struct Capturing {
  Ref<IDeckLinkInput> input;
  Capturing(IDeckLink* card, InputRecorder& recorder) {
    input = query<IDeckLinkInput>(card, IID_IDeckLinkInput);
    EXPECT_TRUE(input);
    if (!input) return;
    EXPECT_EQ(input->SetCallback(&recorder), S_OK);
    EXPECT_EQ(input->EnableVideoInput(kMode, bmdFormat8BitYUV, bmdVideoInputEnableFormatDetection), S_OK);
    EXPECT_EQ(input->EnableAudioInput(48000, 16, 2), S_OK);
    EXPECT_EQ(input->StartStreams(), S_OK);
  }
  ~Capturing() {
    if (!input) return;
    input->StopStreams();
    input->SetCallback(nullptr);
  }
};

// Waits for the first frame from `from` on whose signal state is `signal`; its index.
size_t waitForSignal(InputRecorder& recorder, size_t from, bool signal) {
  for (size_t next = from; recorder.waitForFrames(next + 1, 3s); ++next) {
    const bool has = (recorder.frames()[next].flags & bmdFrameHasNoInputSource) == 0;
    if (has == signal) return next;
  }
  ADD_FAILURE() << "no frame " << (signal ? "with" : "without") << " a signal";
  return 0;
}

TEST_F(LoopbackThreadsTest, PlayedPictureAndSoundComeBackThroughTheCable) {
  Cable cable;
  ScenarioFile scenario(scenarioFor(cable));
  auto cards = allCards();
  ASSERT_EQ(cards.size(), 2u);
  InputRecorder recorder;
  Capturing capturing(cards[1].get(), recorder);

  // Nothing plays yet: no signal, black, silent.
  ASSERT_TRUE(recorder.waitForFrames(3));
  for (const Arrival& a : recorder.frames()) {
    EXPECT_EQ(a.flags, bmdFrameHasNoInputSource);
    EXPECT_TRUE(std::all_of(a.soundBytes.begin(), a.soundBytes.end(), [](uint8_t b) { return b == 0; }));
  }

  const std::vector<uint8_t> picture = testsupport::naturalPictureBgra(kWidth, kHeight);
  const std::vector<int16_t> sound = playedSound(48000);  // 1 s, what the card buffers
  Player player(cards[0].get());
  player.start(picture, sound);
  const size_t first = waitForSignal(recorder, recorder.frames().size(), true);
  ASSERT_TRUE(recorder.waitForFrames(first + 30));  // 0.6 s
  player.stop();
  const size_t lost = waitForSignal(recorder, first + 30, false);
  EXPECT_LE(lost - (first + 30), 15u) << "the signal went only " << lost - first - 30 << " frames late";

  const auto frames = recorder.frames();
  // The picture, converted back by the bridge's own conversion, is close to what was played
  // (the best of the frames: on a busy machine the first ones may still show black).
  double psnr = 0;
  std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
  for (size_t i = first; i < first + 30; ++i) {
    const Arrival& a = frames[i];
    ASSERT_EQ(a.width, kWidth);
    ASSERT_EQ(a.pixels.size(), static_cast<size_t>(a.rowBytes) * kHeight);
    ASSERT_TRUE(cardbridge::convert2vuyToRgba(a.pixels.data(), a.rowBytes, kWidth, kHeight, 1, rgba.data()));
    psnr = std::max(psnr, testsupport::psnrRgbaAgainstBgra(rgba, picture));
  }
  EXPECT_GT(psnr, 38.0);
  RecordProperty("psnr", std::to_string(psnr));

  // The sound arrives sample for sample. The input keeps a short cushion behind the output
  // and skips ahead when it falls behind (as it may on a busy machine), so look for the
  // longest stretch of what was heard that is a stretch of what was played.
  std::vector<int16_t> heard;
  for (size_t i = first; i < frames.size(); ++i) {
    const auto* s = reinterpret_cast<const int16_t*>(frames[i].soundBytes.data());
    heard.insert(heard.end(), s, s + frames[i].soundBytes.size() / 2);
  }
  const size_t longest = testsupport::longestPlayedStretch(sound, heard);
  EXPECT_GE(longest, 2u * 4800) << "no 100 ms of the played sound came through whole";
}

TEST_F(LoopbackThreadsTest, OutputStartedFirst) {
  Cable cable;
  ScenarioFile scenario(scenarioFor(cable));
  auto cards = allCards();
  const std::vector<uint8_t> picture = testsupport::naturalPictureBgra(kWidth, kHeight);
  Player player(cards[0].get());
  player.start(picture, playedSound(4800));
  std::this_thread::sleep_for(100ms);

  InputRecorder recorder;
  Capturing capturing(cards[1].get(), recorder);
  const size_t first = waitForSignal(recorder, 0, true);
  EXPECT_LE(first, 1u);
  ASSERT_TRUE(recorder.waitForFrames(first + 1));
  std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
  const Arrival a = recorder.frames()[first];
  ASSERT_TRUE(cardbridge::convert2vuyToRgba(a.pixels.data(), a.rowBytes, kWidth, kHeight, 1, rgba.data()));
  EXPECT_GT(testsupport::psnrRgbaAgainstBgra(rgba, picture), 38.0);
  player.stop();
}

}  // namespace
}  // namespace cardsim_test
