// The input interface in both revisions: its answers to queries, and the capture calls
// that are refused until capture is simulated.
#include <gtest/gtest.h>

#include "tests/cardsim/cardsim_fixture.h"

namespace cardsim_test {
namespace {

using SimInputTest = CardsimTest;

template <class Input>
void expectRefusedCapture(IDeckLink* card, const IID& iid, const IID& otherIid) {
  auto input = query<Input>(card, iid);
  ASSERT_TRUE(input);
  HRESULT hr;
  EXPECT_EQ(query<IUnknown>(input.get(), iid, &hr).get(), static_cast<IUnknown*>(input.get()));
  query<IUnknown>(input.get(), otherIid, &hr);
  EXPECT_EQ(hr, E_NOINTERFACE);

  EXPECT_EQ(input->EnableVideoInput(bmdModeHD1080p30, bmdFormat8BitYUV,
                                    bmdVideoInputEnableFormatDetection),
            E_FAIL);
  EXPECT_EQ(input->DisableVideoInput(), E_FAIL);
  EXPECT_EQ(input->EnableAudioInput(48000, 16, 2), E_FAIL);
  EXPECT_EQ(input->DisableAudioInput(), E_FAIL);
  EXPECT_EQ(input->StartStreams(), E_FAIL);
  EXPECT_EQ(input->StopStreams(), E_FAIL);
  EXPECT_EQ(input->PauseStreams(), E_FAIL);
  EXPECT_EQ(input->FlushStreams(), E_FAIL);
  EXPECT_EQ(input->SetCallback(nullptr), E_FAIL);
}

TEST_F(SimInputTest, BothRevisionsAnswerForThemselvesAndRefuseCaptureForNow) {
  ScenarioFile scenario(std::string(R"({"cards": [{"input": "both"}]})"));
  auto cards = allCards();
  ASSERT_EQ(cards.size(), 1u);
  expectRefusedCapture<IDeckLinkInput>(cards[0].get(), IID_IDeckLinkInput, IID_IDeckLinkInput_v15_3_1);
  expectRefusedCapture<IDeckLinkInput_v15_3_1>(cards[0].get(), IID_IDeckLinkInput_v15_3_1,
                                               IID_IDeckLinkInput);
}

}  // namespace
}  // namespace cardsim_test
