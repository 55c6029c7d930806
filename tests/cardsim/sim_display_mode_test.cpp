// Display modes and the display-mode iterator: every value a mode gives, the ways its
// calls fail, and how the iterator ends.
#include <gtest/gtest.h>

#include "tests/cardsim/cardsim_fixture.h"

namespace cardsim_test {
namespace {

using SimDisplayModeTest = CardsimTest;
using nlohmann::json;

TEST_F(SimDisplayModeTest, ModesGiveWhatTheScenarioSays) {
  // Covers a mode given by code alone, one with every value spelled out, one with extreme values,
  // and two whose single failing call must not disturb the rest. The field may be four characters
  // or a number.
  ScenarioFile scenario(R"({"cards": [{"modes": [
      {"code": "pal "},
      {"code": "Hsf9", "name": "1080PsF29.97", "width": 1920, "height": 1080,
       "frameDuration": 1001, "timeScale": 30000, "field": "psf "},
      {"code": 0, "name": null, "width": -1, "height": 0, "frameDuration": 1,
       "timeScale": 9223372036854775807, "field": 1819244402},
      {"code": "Hp30", "fail": ["GetName"]},
      {"code": "Hp25", "fail": ["GetFrameRate"]}
  ]}]})");
  auto cards = allCards();
  ASSERT_EQ(cards.size(), 1u);
  auto output = query<IDeckLinkOutput>(cards[0].get(), IID_IDeckLinkOutput);
  ASSERT_TRUE(output);
  auto modes = modesOf(output.get());
  ASSERT_EQ(modes.size(), 5u);

  EXPECT_EQ(modes[0].code, fourcc("pal "));
  // The scenario gave only the code, so this name is the simulated card's own default for it. The
  // trailing space belongs to the four-character code.
  EXPECT_EQ(modes[0].name, "PAL");

  EXPECT_EQ(modes[1].code, fourcc("Hsf9"));
  EXPECT_EQ(modes[1].name, "1080PsF29.97");
  EXPECT_EQ(modes[1].frameDuration, 1001);
  EXPECT_EQ(modes[1].timeScale, 30000);
  EXPECT_EQ(modes[1].field, bmdProgressiveSegmentedFrame);

  EXPECT_EQ(modes[2].code, 0u);
  EXPECT_EQ(modes[2].nameResult, S_OK);
  EXPECT_EQ(modes[2].name, "<none>");
  EXPECT_EQ(modes[2].width, -1);
  EXPECT_EQ(modes[2].height, 0);
  EXPECT_EQ(modes[2].timeScale, INT64_MAX);
  EXPECT_EQ(modes[2].field, bmdLowerFieldFirst);  // a field given as its number

  EXPECT_EQ(modes[3].nameResult, E_FAIL);
  // The same placeholder as for the null name above, so only nameResult tells a failed call from
  // one that succeeded without a string.
  EXPECT_EQ(modes[3].name, "<none>");
  EXPECT_EQ(modes[3].rateResult, S_OK);

  EXPECT_EQ(modes[4].name, "1080p25");
  EXPECT_EQ(modes[4].rateResult, E_FAIL);
  EXPECT_EQ(modes[4].frameDuration, -99);  // left as the caller had it
  EXPECT_EQ(modes[4].timeScale, -99);
}

TEST_F(SimDisplayModeTest, IteratorEndsAndStaysEnded) {
  // The empty list makes the second card start at its end, which must look the same as running off
  // the end of the first.
  ScenarioFile scenario(R"({"cards": [{"modes": [{"code": "Hp30"}]}, {"modes": []}]})");
  auto cards = allCards();
  ASSERT_EQ(cards.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    auto output = query<IDeckLinkOutput>(cards[i].get(), IID_IDeckLinkOutput);
    ASSERT_TRUE(output);
    Ref<IDeckLinkDisplayModeIterator> iterator;
    ASSERT_EQ(output->GetDisplayModeIterator(iterator.out()), S_OK);
    Ref<IDeckLinkDisplayMode> mode;
    if (i == 0) {
      ASSERT_EQ(iterator->Next(mode.out()), S_OK);
      EXPECT_EQ(mode->GetDisplayMode(), bmdModeHD1080p30);
      // A mode answers IUnknown with itself and nothing else.
      HRESULT hr;
      EXPECT_EQ(query<IUnknown>(mode.get(), IID_IUnknown, &hr).get(), static_cast<IUnknown*>(mode.get()));
      query<IUnknown>(mode.get(), IID_IDeckLinkOutput, &hr);
      EXPECT_EQ(hr, E_NOINTERFACE);
    }
    // On the first card mode still holds the mode just read, so finding it empty shows that the
    // end leaves no stale object behind. Three calls show that S_FALSE lasts.
    for (int again = 0; again < 3; ++again) {
      EXPECT_EQ(iterator->Next(mode.out()), S_FALSE);
      EXPECT_FALSE(mode);
    }
    // The iterator is already at its end, so the missing pointer is reported in preference to
    // S_FALSE.
    EXPECT_EQ(iterator->Next(nullptr), E_INVALIDARG);
  }
}

TEST_F(SimDisplayModeTest, FailingIteratorHandsOutNothing) {
  ScenarioFile scenario(R"({"cards": [{"output": "15.3.1", "fail": ["GetDisplayModeIterator"]}]})");
  auto cards = allCards();
  ASSERT_EQ(cards.size(), 1u);
  auto output = query<IDeckLinkOutput_v15_3_1>(cards[0].get(), IID_IDeckLinkOutput_v15_3_1);
  ASSERT_TRUE(output);
  // A non-null marker that is never dereferenced. Finding null afterwards proves that the failing
  // call itself cleared the caller's pointer.
  IDeckLinkDisplayModeIterator* iterator = reinterpret_cast<IDeckLinkDisplayModeIterator*>(uintptr_t{1});
  EXPECT_EQ(output->GetDisplayModeIterator(&iterator), E_FAIL);
  EXPECT_EQ(iterator, nullptr);
}

}  // namespace
}  // namespace cardsim_test
