// The input interface in both revisions, driven as a host drives it: settings and their
// refusals, frames from the card's own thread at the signal's rate, the scenario's signal,
// format changes, sound, stalls and frame quirks, and the stop guarantees.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "tests/cardsim/cardsim_fixture.h"
#include "tests/cardsim/input_recorder.h"

namespace cardsim_test {
namespace {

using namespace std::chrono_literals;
using SimInputTest = CardsimTest;
using SimInputThreadsTest = CardsimTest;

// Small, fast modes keep the tests short: 100 frames a second.
std::string cardWith(const std::string& capture) {
  // `capture` is pasted in as raw JSON, so it must be one complete object, such as {"fail":
  // ["FlushStreams"]}. Both modes last 1000/100000 s, which is 10 ms a frame, and differ in size,
  // so a frame's width tells which mode it came in. The escaped quotes in the second name check
  // that a name survives the JSON.
  return R"({"cards": [{"input": "both", "modes": [
      {"code": "f100", "name": "Fast", "width": 64, "height": 36, "frameDuration": 1000,
       "timeScale": 100000},
      {"code": "g100", "name": "Small \"g\"", "width": 32, "height": 18, "frameDuration": 1000,
       "timeScale": 100000}], "capture": )" +
         capture + "}]}";
}

// These must spell the same four characters as the "code" entries in cardWith, because the tests
// pass them as the mode to open and compare them with the mode reported.
constexpr uint32_t kF100 = fourcc("f100");
constexpr uint32_t kG100 = fourcc("g100");

// The card's input (current revision), opened in `mode` with `flags`, sound on, recorder set.
struct OpenInput {
  Ref<IDeckLinkInput> input;
  // The setup uses EXPECT because gtest's ASSERT macros return from the function and cannot be
  // used in a constructor. A test therefore runs on after a failed setup. The recorder is held by
  // the card, so declare it before the OpenInput: locals are destroyed in reverse order, and the
  // callback is then cleared while the recorder still exists.
  explicit OpenInput(IDeckLink* card, InputRecorder& recorder, uint32_t mode = kF100,
                     BMDVideoInputFlags flags = 0, bool sound = true) {
    input = query<IDeckLinkInput>(card, IID_IDeckLinkInput);
    EXPECT_TRUE(input);
    if (!input) return;
    EXPECT_EQ(input->SetCallback(&recorder), S_OK);
    EXPECT_EQ(input->EnableVideoInput(mode, bmdFormat8BitYUV, flags), S_OK);
    if (sound) {
      EXPECT_EQ(input->EnableAudioInput(48000, 16, 2), S_OK);
    }
  }
  // Frames are ended before the callback is taken away. The results are ignored because many tests
  // have already stopped the streams themselves. `input` is released only after this body, so both
  // calls still reach a live object.
  ~OpenInput() {
    if (!input) return;
    input->StopStreams();
    input->SetCallback(nullptr);
  }
};

// '2vuy' packs two pixels in four bytes as Cb Y Cr Y, and video black is chroma 128 with luma 16,
// hence the repeating 128, 16, 128, 16.
bool blackPicture(const Arrival& a) {
  for (size_t i = 0; i + 4 <= a.pixels.size(); i += 4) {
    if (a.pixels[i] != 128 || a.pixels[i + 1] != 16 || a.pixels[i + 2] != 128 || a.pixels[i + 3] != 16) {
      return false;
    }
  }
  // A picture with no bytes does not count as black, so a frame whose pixels could not be read
  // cannot pass for one sent without a signal.
  return !a.pixels.empty();
}

// Unlike blackPicture, this returns true when there are no bytes at all, so a test that expects
// real silence has to check soundFrames as well.
bool silent(const Arrival& a) {
  for (uint8_t b : a.soundBytes) {
    if (b != 0) return false;
  }
  return true;
}

TEST_F(SimInputTest, BothRevisionsAnswerForThemselves) {
  ScenarioFile scenario(std::string(R"({"cards": [{"input": "both"}]})"));
  auto cards = allCards();
  ASSERT_EQ(cards.size(), 1u);
  HRESULT hr;
  auto current = query<IDeckLinkInput>(cards[0].get(), IID_IDeckLinkInput);
  auto older = query<IDeckLinkInput_v15_3_1>(cards[0].get(), IID_IDeckLinkInput_v15_3_1);
  ASSERT_TRUE(current && older);
  EXPECT_EQ(query<IUnknown>(current.get(), IID_IDeckLinkInput, &hr).get(),
            static_cast<IUnknown*>(current.get()));
  // The card hands out both revisions, but each input object answers only for its own. The
  // returned reference is dropped at once; only `hr` matters here.
  query<IUnknown>(current.get(), IID_IDeckLinkInput_v15_3_1, &hr);
  EXPECT_EQ(hr, E_NOINTERFACE);
  EXPECT_EQ(query<IUnknown>(older.get(), IID_IDeckLinkInput_v15_3_1, &hr).get(),
            static_cast<IUnknown*>(older.get()));
  query<IUnknown>(older.get(), IID_IDeckLinkInput, &hr);
  EXPECT_EQ(hr, E_NOINTERFACE);
}

TEST_F(SimInputTest, CallsTheCardRefusesAndTheRecord) {
  ScenarioFile scenario(cardWith(R"({"fail": ["FlushStreams"]})"));
  RecordFile record;
  auto cards = allCards();
  auto input = query<IDeckLinkInput_v15_3_1>(cards[0].get(), IID_IDeckLinkInput_v15_3_1);
  ASSERT_TRUE(input);
  struct Step {
    std::function<HRESULT()> call;
    HRESULT result;
  };
  // The rows run in order on one input and lean on the state left by earlier ones. StartStreams is
  // refused in the first row and accepted once a mode is enabled, and DisableAudioInput is refused
  // while running but accepted after StopStreams. Moving a row can change the result it should
  // expect, and also the recorded list below.
  const Step steps[] = {
      {[&] { return input->StartStreams(); }, E_FAIL},  // no video input yet
      {[&] { return input->EnableVideoInput(fourcc("zzzz"), bmdFormat8BitYUV, 0); }, E_INVALIDARG},
      {[&] { return input->EnableVideoInput(kF100, bmdFormat8BitBGRA, 0); }, E_INVALIDARG},
      {[&] { return input->EnableVideoInput(bmdModeHD1080p30, bmdFormat8BitYUV, 1); }, S_OK},
      {[&] { return input->EnableAudioInput(44100, 16, 2); }, E_INVALIDARG},
      {[&] { return input->EnableAudioInput(48000, 24, 2); }, E_INVALIDARG},
      {[&] { return input->EnableAudioInput(48000, 16, 3); }, E_INVALIDARG},
      {[&] { return input->EnableAudioInput(48000, 32, 16); }, S_OK},
      {[&] { return input->FlushStreams(); }, E_FAIL},  // the scenario fails it
      {[&] { return input->StartStreams(); }, S_OK},
      {[&] { return input->EnableVideoInput(kF100, bmdFormat8BitYUV, 0); }, E_FAIL},  // running
      {[&] { return input->DisableAudioInput(); }, E_FAIL},
      {[&] { return input->PauseStreams(); }, S_OK},
      {[&] { return input->EnableVideoInput(kF100, bmdFormat8BitYUV, 0); }, S_OK},  // paused
      {[&] { return input->StopStreams(); }, S_OK},
      {[&] { return input->DisableVideoInput(); }, S_OK},
      {[&] { return input->DisableAudioInput(); }, S_OK},
      {[&] { return input->SetCallback(nullptr); }, S_OK},
  };
  int i = 0;
  for (const Step& s : steps) EXPECT_EQ(s.call(), s.result) << "step " << i++;

  std::vector<std::string> results;
  for (const auto& line : record.lines()) {
    const std::string event = line["event"];
    // Frames arrive on the card's thread while the steps run, so the number of inputFrame lines
    // depends on timing. Dropping them, along with the interface bookkeeping, leaves one line per
    // step.
    if (event == "query" || event == "released" || event == "inputFrame") continue;
    results.push_back(event + ":" + line.value("result", ""));
  }
  // The record tells apart what the HRESULT does not: E_FAIL is "refused" when the input's state
  // forbids the call, and "fail" when the scenario orders the failure, as with flushStreams.
  EXPECT_EQ(results, (std::vector<std::string>{
                         "startStreams:refused", "enableVideoInput:invalid",
                         "enableVideoInput:invalid", "enableVideoInput:ok",
                         "enableAudioInput:invalid", "enableAudioInput:invalid",
                         "enableAudioInput:invalid", "enableAudioInput:ok", "flushStreams:fail",
                         "startStreams:ok", "enableVideoInput:refused",
                         "disableAudioInput:refused", "pauseStreams:ok", "enableVideoInput:ok",
                         "stopStreams:ok", "disableVideoInput:ok", "disableAudioInput:ok",
                         "setCallback:ok"}));
  const auto enabled = record.events("enableVideoInput");
  ASSERT_EQ(enabled.size(), 5u);
  // Entry 2 is the first accepted call, after the unknown mode and the wrong pixel format. Its
  // mode is not listed in cardWith, yet it is accepted. The whole object is compared, so a field
  // added to the record would fail here too.
  EXPECT_EQ(enabled[2], (nlohmann::json{{"card", 0},
                                        {"event", "enableVideoInput"},
                                        {"mode", "Hp30"},
                                        {"pixelFormat", "2vuy"},
                                        {"flags", 1},
                                        {"result", "ok"}}));
  EXPECT_EQ(record.events("enableAudioInput")[3],
            (nlohmann::json{{"card", 0},
                            {"event", "enableAudioInput"},
                            {"sampleRate", 48000},
                            {"sampleType", 32},
                            {"channels", 16},
                            {"result", "ok"}}));
}

TEST_F(SimInputTest, ScenarioFailuresAndNoSound) {
  ScenarioFile scenario(cardWith(R"({"sound": false, "fail": ["EnableVideoInput", "StartStreams",
                                     "SetCallback"]})"));
  auto cards = allCards();
  auto input = query<IDeckLinkInput>(cards[0].get(), IID_IDeckLinkInput);
  ASSERT_TRUE(input);
  InputRecorder recorder;
  EXPECT_EQ(input->SetCallback(&recorder), E_FAIL);
  EXPECT_EQ(recorder.refs, 1);  // a refused callback is not kept
  EXPECT_EQ(input->EnableVideoInput(kF100, bmdFormat8BitYUV, 0), E_FAIL);
  // This refusal comes from "sound": false; EnableAudioInput is not in the scenario's "fail" list.
  EXPECT_EQ(input->EnableAudioInput(48000, 16, 2), E_FAIL);
  EXPECT_EQ(input->StartStreams(), E_FAIL);
}

TEST_F(SimInputThreadsTest, FramesComeFromTheCardsThreadAtTheModesRate) {
  ScenarioFile scenario(cardWith(R"({"signal": [{"from": 0, "mode": "f100"}]})"));
  RecordFile record;
  auto cards = allCards();
  InputRecorder recorder;
  {
    // The inner scope makes OpenInput's destructor clear the callback before the reference count
    // and the record are checked below.
    OpenInput open(cards[0].get(), recorder);
    EXPECT_EQ(recorder.refs, 2);  // the card holds the callback
    // Taken before StartStreams, so the time to the first frame includes the whole first period.
    const int64_t started = steadyNs();
    ASSERT_EQ(open.input->StartStreams(), S_OK);
    ASSERT_TRUE(recorder.waitForFrames(21));
    EXPECT_EQ(open.input->StopStreams(), S_OK);
    const size_t atStop = recorder.frames().size();
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(recorder.frames().size(), atStop) << "a frame came after StopStreams returned";

    const auto frames = recorder.frames();
    // 100 frames a second, the first one period after the start; generous for a busy machine.
    EXPECT_GE(frames[0].atNs - started, 9'000'000);
    // Frames 0 and 20 are 20 periods apart, 200 ms at 100 frames a second; the lower bound allows
    // 10 percent less.
    const double span = static_cast<double>(frames[20].atNs - frames[0].atNs) / 1e9;
    EXPECT_GE(span, 0.18);
    EXPECT_LE(span, 1.5);  // a late frame is dropped, so a busy machine takes longer
    for (size_t i = 0; i < frames.size(); ++i) {
      SCOPED_TRACE(i);
      const Arrival& a = frames[i];
      EXPECT_NE(a.thread, std::this_thread::get_id());
      EXPECT_EQ(a.thread, frames[0].thread);
      EXPECT_TRUE(a.video);
      EXPECT_EQ(a.width, 64);
      EXPECT_EQ(a.height, 36);
      // 8-bit 4:2:2 takes two bytes a pixel: 64 * 2 = 128 a row, and 128 * 36 = 4608 for the
      // picture.
      EXPECT_EQ(a.rowBytes, 128);
      EXPECT_EQ(a.pixelFormat, bmdFormat8BitYUV);
      EXPECT_EQ(a.flags, 0u);
      EXPECT_TRUE(a.current);
      EXPECT_FALSE(a.older);
      EXPECT_EQ(a.bytesWithoutAccess, E_FAIL);  // pixels only while access is held
      EXPECT_EQ(a.bytesWithAccess, S_OK);
      EXPECT_EQ(a.pixels.size(), 128u * 36);
      EXPECT_FALSE(blackPicture(a));
      EXPECT_TRUE(a.sound);
      EXPECT_EQ(a.soundFrames, 480);  // 48 kHz / 100
      EXPECT_FALSE(silent(a));        // the tone
      // Stream time is in the mode's time scale, so frame 3 starts at 3000, which is 30 ms. `i`
      // counts frames that arrived, so the times must run on without a gap even where a late frame
      // was dropped.
      EXPECT_EQ(a.streamTime, static_cast<int64_t>(i) * 1000);
      EXPECT_EQ(a.streamDuration, 1000);
    }
    // The pattern moves.
    EXPECT_NE(frames[0].pixels, frames[1].pixels);
  }
  EXPECT_EQ(recorder.refs, 1);  // given back with SetCallback(none)
  const auto recorded = record.events("inputFrame");
  ASSERT_GE(recorded.size(), 21u);
  EXPECT_EQ(recorded[3], (nlohmann::json{{"card", 0},
                                         {"event", "inputFrame"},
                                         {"index", 3},
                                         {"mode", "f100"},
                                         {"signal", true},
                                         {"video", true},
                                         {"sampleFrames", 480}}));
}

TEST_F(SimInputThreadsTest, FramesWithoutSignalKeepArriving) {
  ScenarioFile scenario(cardWith(
      R"({"signal": [{"from": 0, "mode": "f100"}, {"from": 3, "mode": null}, {"from": 6, "mode": "f100"}]})"));
  auto cards = allCards();
  InputRecorder recorder;
  OpenInput open(cards[0].get(), recorder);
  ASSERT_EQ(open.input->StartStreams(), S_OK);
  ASSERT_TRUE(recorder.waitForFrames(8));
  open.input->StopStreams();
  const auto frames = recorder.frames();
  for (size_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    // "from" counts frames from 0, so the signal is missing for frames 3, 4 and 5 and is back at
    // 6.
    const bool lost = i >= 3 && i < 6;
    EXPECT_EQ(frames[i].flags, lost ? bmdFrameHasNoInputSource : 0u);
    EXPECT_EQ(frames[i].width, 64);
    EXPECT_EQ(blackPicture(frames[i]), lost);
    // The packet keeps its full length without a signal; without this check an empty packet would
    // pass as silent on the next line.
    EXPECT_EQ(frames[i].soundFrames, 480);
    EXPECT_EQ(silent(frames[i]), lost);
  }
  EXPECT_TRUE(recorder.changes().empty());
}

TEST_F(SimInputThreadsTest, FormatDetection) {
  struct Case {
    const char* what;
    BMDVideoInputFlags flags;
    bool reopen;  // the host re-opens in the detected mode from the callback
    size_t changes;
    long width;   // of the frames after the change
    BMDFrameFlags frameFlags;
  };
  const Case cases[] = {
      {"detection, host re-opens", bmdVideoInputEnableFormatDetection, true, 1, 32, 0},
      {"detection, host stays", bmdVideoInputEnableFormatDetection, false, 1, 64,
       bmdFrameHasNoInputSource},
      {"no detection", 0, false, 0, 64, bmdFrameHasNoInputSource},
  };
  // The signal is g100 throughout while the host opens f100, so each case starts with a mismatch.
  // Only a host that re-opens gets 32-pixel frames with a clear flag; the others keep 64-pixel
  // frames flagged as having no source.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScenarioFile scenario(cardWith(R"({"signal": [{"from": 0, "mode": "g100"}]})"));
    RecordFile record;
    auto cards = allCards();
    InputRecorder recorder;
    OpenInput open(cards[0].get(), recorder, kF100, c.flags);
    IDeckLinkInput* input = open.input.get();
    if (c.reopen) {
      // This runs inside the card's callback. The pause has to come first, since EnableVideoInput
      // is refused while the streams run. Detection is requested again, and the single change
      // expected below shows that the new mode is not reported a second time.
      recorder.onChange = [input](const FormatChange& change) {
        input->PauseStreams();
        input->EnableVideoInput(change.mode, bmdFormat8BitYUV, bmdVideoInputEnableFormatDetection);
        input->FlushStreams();
        input->StartStreams();
      };
    }
    ASSERT_EQ(input->StartStreams(), S_OK);
    ASSERT_TRUE(recorder.waitForFrames(5));
    input->StopStreams();
    const auto changes = recorder.changes();
    // One report is expected even when the host stays in the wrong mode and mismatched frames keep
    // coming.
    ASSERT_EQ(changes.size(), c.changes);
    if (c.changes) {
      EXPECT_EQ(changes[0].mode, kG100);
      EXPECT_EQ(changes[0].name, "Small \"g\"");
      EXPECT_EQ(changes[0].width, 32);
      EXPECT_EQ(changes[0].height, 18);
      EXPECT_EQ(changes[0].events, 1u);  // the display mode changed
      EXPECT_EQ(changes[0].flags, 1u);   // 4:2:2 YUV detected
      EXPECT_EQ(record.events("formatChanged").size(), 1u);
    }
    // The first frame is checked too, so a re-opening host must be told of the change before any
    // frame arrives in the old mode.
    for (const Arrival& a : recorder.frames()) {
      EXPECT_EQ(a.width, c.width);
      EXPECT_EQ(a.flags, c.frameFlags);
    }
  }
}

TEST_F(SimInputThreadsTest, SoundFormats) {
  ScenarioFile scenario(cardWith(R"({"signal": [{"from": 0, "mode": "f100"}]})"));
  auto cards = allCards();
  InputRecorder recorder;
  OpenInput open(cards[0].get(), recorder, kF100, 0, false);
  // Without sound enabled: frames come without a sound packet.
  ASSERT_EQ(open.input->StartStreams(), S_OK);
  ASSERT_TRUE(recorder.waitForFrames(2));
  open.input->StopStreams();
  EXPECT_FALSE(recorder.frames()[0].sound);

  ASSERT_EQ(open.input->EnableAudioInput(48000, 32, 8), S_OK);
  // The recorder keeps the frames of both runs, so those with sound begin at this index.
  const size_t before = recorder.frames().size();
  ASSERT_EQ(open.input->StartStreams(), S_OK);
  ASSERT_TRUE(recorder.waitForFrames(before + 2));
  open.input->StopStreams();
  const Arrival a = recorder.frames()[before + 1];
  ASSERT_TRUE(a.sound);
  EXPECT_EQ(a.soundFrames, 480);
  // 8 channels of 32-bit samples: the tone on every channel, in the top 16 bits.
  int32_t firstChannels[2];
  // A sample frame is 4 * 8 = 32 bytes, so sample frame 12 starts at byte 384; the 8 bytes copied
  // are its first two channels.
  std::memcpy(firstChannels, a.soundBytes.data() + 4 * 8 * 12, 8);  // sample frame 12
  EXPECT_NE(firstChannels[0], 0);
  EXPECT_EQ(firstChannels[0], firstChannels[1]);
  EXPECT_EQ(firstChannels[0] & 0xFFFF, 0);
}

TEST_F(SimInputThreadsTest, StallAfterAGivenFrame) {
  ScenarioFile scenario(cardWith(R"({"signal": [{"from": 0, "mode": "f100"}], "stallAfter": 3})"));
  RecordFile record;
  auto cards = allCards();
  InputRecorder recorder;
  OpenInput open(cards[0].get(), recorder);
  ASSERT_EQ(open.input->StartStreams(), S_OK);
  ASSERT_TRUE(recorder.waitForFrames(3));
  std::this_thread::sleep_for(100ms);  // ten periods
  EXPECT_EQ(recorder.frames().size(), 3u);
  // The streams have not been stopped yet, so the stall is recorded when it happens, and only
  // once.
  EXPECT_EQ(record.events("stalled"),
            (std::vector<nlohmann::json>{{{"card", 0}, {"event", "stalled"}, {"frames", 3}}}));
}

TEST_F(SimInputThreadsTest, FramesTheScenarioSpoils) {
  // The numbers in the lists are frame indexes from 0, so frames 1, 2 and 3 each have one defect
  // while 0 and 4 are whole. "buffer" applies to the whole run: frames offer their pixels through
  // the older buffer interface only.
  ScenarioFile scenario(cardWith(R"({"signal": [{"from": 0, "mode": "f100"}], "buffer": "15.3.1",
                                     "noBuffer": [1], "noBytes": [2], "soundOnly": [3]})"));
  auto cards = allCards();
  InputRecorder recorder;
  OpenInput open(cards[0].get(), recorder);
  ASSERT_EQ(open.input->StartStreams(), S_OK);
  ASSERT_TRUE(recorder.waitForFrames(5));
  open.input->StopStreams();
  const auto f = recorder.frames();
  EXPECT_TRUE(!f[0].current && f[0].older && f[0].bytesWithAccess == S_OK);
  EXPECT_TRUE(!f[1].current && !f[1].older);
  // The buffer interface is there, but asking it for the bytes fails even with access held.
  EXPECT_TRUE(f[2].older && f[2].bytesWithAccess == E_FAIL);
  EXPECT_TRUE(!f[3].video && f[3].sound && f[3].soundFrames == 480);
  EXPECT_TRUE(f[4].video && f[4].older && f[4].bytesWithAccess == S_OK);
}

TEST_F(SimInputThreadsTest, StopWaitsForTheCallbackInProgress) {
  ScenarioFile scenario(cardWith(R"({"signal": [{"from": 0, "mode": "f100"}]})"));
  auto cards = allCards();
  InputRecorder recorder;
  OpenInput open(cards[0].get(), recorder);
  std::atomic<bool> slowOneBegun{false};
  // The third frame's callback sleeps for ten periods, and the test calls StopStreams during that
  // sleep. StopStreams must not return until the callback has, which `inside` shows right
  // afterwards.
  recorder.onFrame = [&](size_t index) {
    if (index != 2) return;
    slowOneBegun = true;
    std::this_thread::sleep_for(100ms);
  };
  ASSERT_EQ(open.input->StartStreams(), S_OK);
  while (!slowOneBegun) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(open.input->StopStreams(), S_OK);
  EXPECT_FALSE(recorder.inside);
  EXPECT_EQ(recorder.frames().size(), 3u);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(recorder.frames().size(), 3u);

  // From inside a callback, StopStreams returns at once and ends the frames.
  IDeckLinkInput* input = open.input.get();
  // Replaced while the streams are stopped, so the card's thread is not using it. Waiting for the
  // callback in progress would deadlock here, because that callback is the caller.
  recorder.onFrame = [input](size_t) { EXPECT_EQ(input->StopStreams(), S_OK); };
  ASSERT_EQ(input->StartStreams(), S_OK);
  // Three frames remain from the first run, so the fourth is the one whose callback stops the
  // streams, and the count must stay there.
  ASSERT_TRUE(recorder.waitForFrames(4));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(recorder.frames().size(), 4u);
}

TEST_F(SimInputThreadsTest, OneCardOneCaptureUnitWhateverTheInterface) {
  // Settings made through one interface object hold for another of the same card, of
  // either revision; the callback is held until it is replaced.
  ScenarioFile scenario(cardWith(R"({"signal": [{"from": 0, "mode": "f100"}]})"));
  auto cards = allCards();
  InputRecorder first, second;
  auto current = query<IDeckLinkInput>(cards[0].get(), IID_IDeckLinkInput);
  auto older = query<IDeckLinkInput_v15_3_1>(cards[0].get(), IID_IDeckLinkInput_v15_3_1);
  ASSERT_TRUE(current && older);
  EXPECT_EQ(current->EnableVideoInput(kF100, bmdFormat8BitYUV, 0), S_OK);
  EXPECT_EQ(current->SetCallback(&first), S_OK);
  // The count is 1 while only the test holds the recorder and 2 while the card does as well, so
  // replacing the callback must move that extra reference from `first` to `second`.
  EXPECT_EQ(first.refs, 2);
  EXPECT_EQ(older->SetCallback(&second), S_OK);
  EXPECT_EQ(first.refs, 1);
  EXPECT_EQ(second.refs, 2);
  EXPECT_EQ(older->StartStreams(), S_OK);
  ASSERT_TRUE(second.waitForFrames(2));
  EXPECT_EQ(current->StopStreams(), S_OK);
  // Video was enabled through `current` and started through `older`, yet frames go only to the
  // callback set last.
  EXPECT_TRUE(first.frames().empty());
  // Releasing every interface and the cards leaves the card running nothing, and the
  // callback is given back when the machine goes.
  current.reset();
  older.reset();
  cards.clear();
  ScenarioFile other(std::string(R"({"cards": []})"));
  allCards();  // a new machine replaces the old one
  // SetCallback(nullptr) is not called in this test, so the card's reference can only have been
  // released by the old machine going away.
  EXPECT_EQ(second.refs, 1);
}

}  // namespace
}  // namespace cardsim_test
