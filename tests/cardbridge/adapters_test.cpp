/*
 * Drives the output and input adapters against fakes that log each call as text, then compares the
 * logs with the expected lines. The typed tests offer the card a single interface revision, let
 * makeOutput or makeInput find it, and run a table of calls once for each result code. The
 * remaining tests offer both revisions, a broken one or none, to pin down which one is chosen.
 * Each fake must outlive its adapter, because destroying the adapter releases the interface.
 */
#include "cardbridge/adapters.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/cardbridge/fake_card.h"

namespace cardbridge {

namespace {

using fakes::FakeCard;
using fakes::FakeInput;
using fakes::FakeOutput;

// Revision 0 stands for the current interface and any other number for 15.3.1. The id has to match
// the fake's own revision, or the query would hand back a pointer of the wrong type.
template <int R>
const IID& outputIid() {
  return R == 0 ? IID_IDeckLinkOutput : IID_IDeckLinkOutput_v15_3_1;
}
template <int R>
const IID& inputIid() {
  return R == 0 ? IID_IDeckLinkInput : IID_IDeckLinkInput_v15_3_1;
}

template <typename T>
class AdaptersTest : public ::testing::Test {};
// Typed tests take a list of types, not of integers, so the revision number is wrapped in a type
// and read back through value.
template <int R>
struct Revision {
  static constexpr int value = R;
};
using Revisions = ::testing::Types<Revision<0>, Revision<1>>;
TYPED_TEST_SUITE(AdaptersTest, Revisions);

// Every output operation reaches the card with the arguments this program always uses,
// identically on both revisions.
TYPED_TEST(AdaptersTest, OutputForwardsFixedArguments) {
  constexpr int R = TypeParam::value;
  // Declared before the adapter, so it is destroyed after it, even when a failed ASSERT leaves the
  // test early.
  FakeOutput<R> out;
  FakeCard card;
  card.offer(outputIid<R>(), static_cast<IDeckLinkOutputRev<R>*>(&out));
  std::unique_ptr<OutIf> adapter = makeOutput(&card);
  ASSERT_TRUE(adapter);
  // Only one revision is on offer, so legacy() must be true exactly when that one is 15.3.1.
  EXPECT_EQ(adapter->legacy(), R == 1);

  bool supported = true;
  IDeckLinkDisplayModeIterator* modes = nullptr;
  IDeckLinkMutableVideoFrame* frame = nullptr;
  uint32_t written = 0, buffered = 0;
  int16_t samples[4] = {};
  IDeckLinkVideoOutputCallback* videoCb = nullptr;
  IDeckLinkAudioOutputCallback* audioCb = nullptr;

  // The call is stored rather than made at once, so the same table can run again under a different
  // result.
  struct Step {
    std::function<HRESULT()> call;
    std::string expected;
  };
  // The order matters: log line i is compared with entry i, so every entry must cause exactly one
  // card call. The text also shows what the adapter adds by itself: EnableAudioOutput(2) passes
  // only the channel count and arrives as 48000,16,2,0.
  const std::vector<Step> steps = {
      {[&] { return adapter->DoesSupport(fourcc("Hp30"), &supported); },
       "DoesSupportVideoMode(0,'Hp30','BGRA','none',0,actual=0)"},
      {[&] { return adapter->GetDisplayModeIterator(&modes); }, "GetDisplayModeIterator"},
      {[&] { return adapter->EnableVideoOutput(fourcc("Hp60")); }, "EnableVideoOutput('Hp60',0)"},
      {[&] { return adapter->DisableVideoOutput(); }, "DisableVideoOutput()"},
      {[&] { return adapter->CreateVideoFrame(1920, 1080, 7680, &frame); },
       "CreateVideoFrame(1920,1080,7680,'BGRA',0)"},
      {[&] { return adapter->ScheduleVideoFrame(nullptr, 3003, 1001, 30000); },
       "ScheduleVideoFrame(null,3003,1001,30000)"},
      {[&] { return adapter->SetScheduledFrameCompletionCallback(videoCb); },
       "SetScheduledFrameCompletionCallback(null)"},
      {[&] { return adapter->SetAudioCallback(audioCb); }, "SetAudioCallback(null)"},
      {[&] { return adapter->EnableAudioOutput(2); }, "EnableAudioOutput(48000,16,2,0)"},
      {[&] { return adapter->DisableAudioOutput(); }, "DisableAudioOutput()"},
      {[&] { return adapter->BeginAudioPreroll(); }, "BeginAudioPreroll()"},
      {[&] { return adapter->EndAudioPreroll(); }, "EndAudioPreroll()"},
      {[&] { return adapter->ScheduleAudioSamples(samples, 2, &written); },
       "ScheduleAudioSamples(buffer,2,0,0,written)"},
      {[&] { return adapter->GetBufferedAudioSampleFrameCount(&buffered); },
       "GetBufferedAudioSampleFrameCount()"},
      {[&] { return adapter->StartScheduledPlayback(60000); },
       "StartScheduledPlayback(0,60000,1.000000)"},
      {[&] { return adapter->StopScheduledPlayback(); }, "StopScheduledPlayback(0,null,0)"},
  };
  // Results come back unchanged, success or not.
  for (HRESULT result : {S_OK, E_FAIL, static_cast<HRESULT>(0x12345678)}) {
    // 0x12345678 is a success code other than S_OK, so an adapter that reduced results to plain
    // success or failure would be caught here.
    out.result = result;
    // Without this the second round would find 32 log lines instead of 16.
    out.calls.clear();
    for (const Step& step : steps) EXPECT_EQ(step.call(), result) << step.expected;
    // An ASSERT, because the next loop indexes the log by the table's size and would read past the
    // end of a shorter one.
    ASSERT_EQ(out.calls.size(), steps.size());
    for (size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(out.calls[i], steps[i].expected);
  }

  // Only the plain BGRA answer counts; the substitute the card suggests is not ours.
  out.result = S_OK;
  // Just this mode is playable from here on. Both queries below return S_OK, so the answer is
  // carried by the flag and not by the result.
  out.playable = {fourcc("Hp30")};
  EXPECT_EQ(adapter->DoesSupport(fourcc("Hp30"), &supported), S_OK);
  EXPECT_TRUE(supported);
  // The flag is still true from the query before, so a false can only come from this call writing
  // it.
  EXPECT_EQ(adapter->DoesSupport(fourcc("4k60"), &supported), S_OK);
  EXPECT_FALSE(supported);

  // The adapter holds one reference for its whole life and gives it back once, when it is
  // destroyed, and not during any of the calls above.
  EXPECT_EQ(out.releases, 0);
  adapter.reset();
  EXPECT_EQ(out.releases, 1);
}

// The input side follows the same scheme. The caller chooses the mode, the flags and the channel
// count; the '2vuy' pixel format and the 48000,16 sound format come from the adapter.
TYPED_TEST(AdaptersTest, InputForwardsFixedArguments) {
  constexpr int R = TypeParam::value;
  FakeInput<R> in;
  FakeCard card;
  card.offer(inputIid<R>(), static_cast<IDeckLinkInputRev<R>*>(&in));
  std::unique_ptr<InIf> adapter = makeInput(&card);
  ASSERT_TRUE(adapter);

  struct Step {
    std::function<HRESULT()> call;
    std::string expected;
  };
  const std::vector<Step> steps = {
      {[&] { return adapter->EnableVideoInput(fourcc("Hp30"), 1); },
       "EnableVideoInput('Hp30','2vuy',1)"},
      {[&] { return adapter->DisableVideoInput(); }, "DisableVideoInput()"},
      {[&] { return adapter->EnableAudioInput(2); }, "EnableAudioInput(48000,16,2)"},
      {[&] { return adapter->DisableAudioInput(); }, "DisableAudioInput()"},
      {[&] { return adapter->StartStreams(); }, "StartStreams()"},
      {[&] { return adapter->StopStreams(); }, "StopStreams()"},
      {[&] { return adapter->PauseStreams(); }, "PauseStreams()"},
      {[&] { return adapter->FlushStreams(); }, "FlushStreams()"},
      {[&] { return adapter->SetCallback(nullptr); }, "SetCallback(null)"},
  };
  // Two rounds of nine calls. The fake returns the same code for all calls in a round, so a
  // failure must not stop the adapter from forwarding the next one.
  for (HRESULT result : {S_OK, E_FAIL}) {
    in.result = result;
    in.calls.clear();
    for (const Step& step : steps) EXPECT_EQ(step.call(), result) << step.expected;
    ASSERT_EQ(in.calls.size(), steps.size());
    for (size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(in.calls[i], steps[i].expected);
  }
  EXPECT_EQ(in.releases, 0);
  adapter.reset();
  EXPECT_EQ(in.releases, 1);
}

// A card that offers both revisions must be driven through the current one, for output and input
// alike.
TEST(MakeAdapterTest, CurrentRevisionWinsWhenBothAreOffered) {
  FakeOutput<0> current;
  FakeOutput<1> older;
  FakeInput<0> currentIn;
  FakeInput<1> olderIn;
  FakeCard card;
  // Listed older first, so the order of asking is what decides.
  card.offer(IID_IDeckLinkOutput_v15_3_1, static_cast<IDeckLinkOutput_v15_3_1*>(&older));
  card.offer(IID_IDeckLinkOutput, static_cast<IDeckLinkOutput*>(&current));
  card.offer(IID_IDeckLinkInput_v15_3_1, static_cast<IDeckLinkInput_v15_3_1*>(&olderIn));
  card.offer(IID_IDeckLinkInput, static_cast<IDeckLinkInput*>(&currentIn));

  auto out = makeOutput(&card);
  ASSERT_TRUE(out);
  EXPECT_FALSE(out->legacy());
  // A single call shows which object sits behind the adapter: its log grows to one line while the
  // other stays empty.
  out->DisableVideoOutput();
  EXPECT_EQ(current.calls.size(), 1u);
  EXPECT_TRUE(older.calls.empty());

  auto in = makeInput(&card);
  ASSERT_TRUE(in);
  in->StartStreams();
  EXPECT_EQ(currentIn.calls.size(), 1u);
  EXPECT_TRUE(olderIn.calls.empty());
}

TEST(MakeAdapterTest, QueryThatGivesNothingCountsAsNotOffered) {
  FakeOutput<1> older;
  FakeInput<1> olderIn;
  FakeCard card;
  card.offer(IID_IDeckLinkOutput, nullptr, S_OK);  // success without an interface
  card.offer(IID_IDeckLinkOutput_v15_3_1, static_cast<IDeckLinkOutput_v15_3_1*>(&older));
  card.offer(IID_IDeckLinkInput, nullptr, S_OK);
  card.offer(IID_IDeckLinkInput_v15_3_1, static_cast<IDeckLinkInput_v15_3_1*>(&olderIn));
  auto out = makeOutput(&card);
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->legacy());
  // This adapter is a temporary and is gone at the end of the statement; what counts is that one
  // was made at all.
  EXPECT_TRUE(makeInput(&card));
}

TEST(MakeAdapterTest, NeitherRevisionGivesNone) {
  FakeOutput<0> out;
  FakeCard card;
  // Nothing has been offered yet, so both queries fail and the result is an empty pointer, not an
  // adapter that fails later.
  EXPECT_FALSE(makeOutput(&card));
  EXPECT_FALSE(makeInput(&card));
  // A failing query that hands something out anyway is not taken either.
  card.offer(IID_IDeckLinkOutput, static_cast<IDeckLinkOutput*>(&out), E_NOINTERFACE);
  EXPECT_FALSE(makeOutput(&card));
}

}  // namespace

}  // namespace cardbridge
