// The output interface in both revisions: which modes it says it plays and its answers to
// queries. Playout itself is tested in sim_output_unit_test.cpp.
#include <gtest/gtest.h>

#include "tests/cardsim/cardsim_fixture.h"

namespace cardsim_test {
namespace {

using nlohmann::json;

// Puts the same questions to both revisions of the output interface, on simulated cards that offer
// just the revision under test. A test hands card descriptions to output(), which stamps the
// revision on them, builds the scenario, lists the cards and queries the first one for the
// interface. The test then compares the answers of that pointer with what the scenario described.
// The scenario and the card references are members, so they last as long as the test that uses the
// pointer.
template <class Output>
class SimOutputTest : public CardsimTest {
 protected:
  static constexpr const IID& iid() {
    return std::is_same_v<Output, IDeckLinkOutput> ? IID_IDeckLinkOutput
                                                   : IID_IDeckLinkOutput_v15_3_1;
  }
  static constexpr const IID& otherIid() {
    return std::is_same_v<Output, IDeckLinkOutput> ? IID_IDeckLinkOutput_v15_3_1
                                                   : IID_IDeckLinkOutput;
  }
  static const char* revision() {
    return std::is_same_v<Output, IDeckLinkOutput> ? "current" : "15.3.1";
  }
  // The first card's output, from a scenario of cards offering this revision only.
  Ref<Output> output(json cards) {
    // `cards` is a copy, so the added key does not reach the caller's JSON. It replaces any
    // "output" a test put there itself.
    for (auto& card : cards) card["output"] = revision();
    scenario_ = std::make_unique<ScenarioFile>(json{{"cards", cards}});
    cards_ = allCards();
    // ASSERT macros return void and cannot be used in a function with a result, so a missing card
    // is reported here and the empty reference trips the caller's ASSERT_TRUE.
    EXPECT_FALSE(cards_.empty());
    if (cards_.empty()) return Ref<Output>();
    return query<Output>(cards_[0].get(), iid());
  }

 private:
  std::unique_ptr<ScenarioFile> scenario_;
  std::vector<Ref<IDeckLink>> cards_;
};

using Revisions = ::testing::Types<IDeckLinkOutput, IDeckLinkOutput_v15_3_1>;
TYPED_TEST_SUITE(SimOutputTest, Revisions);

TYPED_TEST(SimOutputTest, SupportsOnlyPlayableModesAsBgraWithoutConversion) {
  auto output = this->output(json::array(
      {{{"modes", {{{"code", "Hp30"}}, {{"code", "4k30"}, {"bgra", false}}, {{"code", "pal "}}}}}}));
  ASSERT_TRUE(output);
  struct Case {
    BMDDisplayMode mode;
    BMDPixelFormat pixelFormat;
    BMDVideoOutputConversionMode conversion;
    bool supported;
  };
  const Case cases[] = {
      {bmdModeHD1080p30, bmdFormat8BitBGRA, bmdNoVideoOutputConversion, true},
      {fourcc("pal "), bmdFormat8BitBGRA, bmdNoVideoOutputConversion, true},
      {bmdModeHD1080p30, bmdFormat8BitYUV, bmdNoVideoOutputConversion, false},
      {bmdModeHD1080p30, bmdFormat8BitBGRA, fourcc("xcap"), false},
      {fourcc("4k30"), bmdFormat8BitBGRA, bmdNoVideoOutputConversion, false},  // needs conversion
      {fourcc("Hp60"), bmdFormat8BitBGRA, bmdNoVideoOutputConversion, false},  // not a mode of the card
      {0, bmdFormat8BitBGRA, bmdNoVideoOutputConversion, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    for (BMDVideoConnection connection : {bmdVideoConnectionUnspecified, bmdVideoConnectionSDI}) {
      // Both answers start out wrong, `supported` as the opposite of the expected value and
      // `actual` as 12345, so a call that returns S_OK without writing them fails the checks.
      bool supported = !c.supported;
      BMDDisplayMode actual = 12345;
      EXPECT_EQ(output->DoesSupportVideoMode(connection, c.mode, c.pixelFormat, c.conversion, 0,
                                             &actual, &supported),
                S_OK);
      EXPECT_EQ(supported, c.supported);
      // An unsupported mode must be answered with mode 0, not with the mode that was asked about.
      EXPECT_EQ(actual, c.supported ? c.mode : 0u);
    }
  }
  EXPECT_EQ(output->DoesSupportVideoMode(0, bmdModeHD1080p30, bmdFormat8BitBGRA,
                                         bmdNoVideoOutputConversion, 0, nullptr, nullptr),
            E_INVALIDARG);
}

TYPED_TEST(SimOutputTest, FailingSupportCheckLeavesTheAnswerAlone) {
  auto output = this->output(json::array({{{"fail", {"DoesSupportVideoMode"}}}}));
  ASSERT_TRUE(output);
  bool supported = false;
  EXPECT_EQ(output->DoesSupportVideoMode(0, bmdModeHD1080p30, bmdFormat8BitBGRA,
                                         bmdNoVideoOutputConversion, 0, nullptr, &supported),
            E_FAIL);
  EXPECT_FALSE(supported);
}

TYPED_TEST(SimOutputTest, AnswersForItsOwnRevisionOnly) {
  auto output = this->output(json::array({json::object()}));
  ASSERT_TRUE(output);
  HRESULT hr;
  auto again = query<TypeParam>(output.get(), this->iid(), &hr);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(again.get(), output.get());
  // COM identity: asking any interface of an object for IUnknown must give the same pointer.
  EXPECT_EQ(query<IUnknown>(output.get(), IID_IUnknown).get(), static_cast<IUnknown*>(output.get()));
  // Only `hr` matters here, and the IID decides what is asked for; IUnknown is just the type of
  // the discarded reference.
  query<IUnknown>(output.get(), this->otherIid(), &hr);
  EXPECT_EQ(hr, E_NOINTERFACE);
  query<IUnknown>(output.get(), IID_IDeckLinkInput, &hr);
  EXPECT_EQ(hr, E_NOINTERFACE);
}

}  // namespace
}  // namespace cardsim_test
