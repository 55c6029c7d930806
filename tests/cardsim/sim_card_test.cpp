// The simulated card: which interfaces it offers, its display name, its attributes and
// configuration, and COM reference counting.
#include <gtest/gtest.h>

#include <string>

#include "tests/cardsim/cardsim_fixture.h"

namespace cardsim_test {
namespace {

using SimCardTest = CardsimTest;
using nlohmann::json;

// Holds only the answer codes, one for each interface identifier a card can be asked for, so a
// whole card is compared without keeping any of its objects.
struct Faces {
  HRESULT output, outputOlder, input, inputOlder, configuration, configurationPrevious;
};

// Each query hands its object back as a value that is ignored here; just the HRESULT stays. The
// zeroed Faces reads as S_OK (0), so a refusal shows up only because query writes every code
// through its pointer.
Faces facesOf(IDeckLink* card) {
  Faces f{};
  query<IUnknown>(card, IID_IDeckLinkOutput, &f.output);
  query<IUnknown>(card, IID_IDeckLinkOutput_v15_3_1, &f.outputOlder);
  query<IUnknown>(card, IID_IDeckLinkInput, &f.input);
  query<IUnknown>(card, IID_IDeckLinkInput_v15_3_1, &f.inputOlder);
  query<IUnknown>(card, IID_IDeckLinkConfiguration, &f.configuration);
  query<IUnknown>(card, IID_IDeckLinkConfiguration_v15_3_1, &f.configurationPrevious);
  return f;
}

// Input runs one step ahead of output so the two differ on every card and a mix-up between them
// cannot pass. Card 0 has output "current" with input "15.3.1"; card 3 has output "none" and wraps
// round to input "current".
TEST_F(SimCardTest, OffersTheRevisionsTheScenarioNames) {
  // Card i offers output revisions kOut[i], input kOut[(i + 1) % 4], configuration kConf[i].
  const char* kOut[] = {"current", "15.3.1", "both", "none"};
  // The older configuration is spelled "previous" here where output and input say "15.3.1". The
  // positions must still line up with kOut, because the two expectation tables below serve all
  // three interfaces by index.
  const char* kConf[] = {"current", "previous", "both", "none"};
  json cards = json::array();
  for (int i = 0; i < 4; ++i) {
    cards.push_back({{"output", kOut[i]}, {"input", kOut[(i + 1) % 4]}, {"configuration", kConf[i]}});
  }
  ScenarioFile scenario(json{{"cards", cards}});
  auto all = allCards();
  ASSERT_EQ(all.size(), 4u);

  const HRESULT Y = S_OK, N = E_NOINTERFACE;
  // Card 2 as an example: output index 2 ("both") expects S_OK twice, input index (2 + 1) % 4 = 3
  // ("none") expects E_NOINTERFACE twice, and configuration index 2 expects S_OK twice.
  const HRESULT current[] = {Y, N, Y, N};  // per revision value: current offered?
  const HRESULT older[] = {N, Y, Y, N};    // older offered?
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const Faces f = facesOf(all[i].get());
    EXPECT_EQ(f.output, current[i]);
    EXPECT_EQ(f.outputOlder, older[i]);
    EXPECT_EQ(f.input, current[(i + 1) % 4]);
    EXPECT_EQ(f.inputOlder, older[(i + 1) % 4]);
    EXPECT_EQ(f.configuration, current[i]);
    EXPECT_EQ(f.configurationPrevious, older[i]);
  }
}

TEST_F(SimCardTest, EmptyQueriesAnswerOkWithoutAnObject) {
  ScenarioFile scenario(json{{"cards", {{{"output", "both"}, {"emptyQueries", {"output", "attributes"}}}}}});
  auto cards = allCards();
  ASSERT_EQ(cards.size(), 1u);
  HRESULT hr;
  EXPECT_EQ(query<IUnknown>(cards[0].get(), IID_IDeckLinkOutput, &hr).get(), nullptr);
  EXPECT_EQ(hr, S_OK);
  EXPECT_TRUE(query<IUnknown>(cards[0].get(), IID_IDeckLinkOutput_v15_3_1, &hr));
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(query<IUnknown>(cards[0].get(), IID_IDeckLinkProfileAttributes, &hr).get(), nullptr);
  EXPECT_EQ(hr, S_OK);
}

TEST_F(SimCardTest, AnswersIUnknownWithItselfAndRefusesUnknownIdentifiers) {
  // No scenario is set here, so this runs on whatever cards the fixture gives by default and needs
  // at least one of them.
  auto cards = allCards();
  ASSERT_FALSE(cards.empty());
  IDeckLink* card = cards[0].get();
  HRESULT hr;
  auto self = query<IUnknown>(card, IID_IUnknown, &hr);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(self.get(), static_cast<IUnknown*>(card));
  // A genuine interface identifier, but one that a card does not implement, so the refusal is not
  // merely for a malformed identifier.
  query<IUnknown>(card, IID_IDeckLinkVideoBuffer, &hr);
  EXPECT_EQ(hr, E_NOINTERFACE);
  // Called directly because query passes an out pointer of its own and could not show the null
  // case.
  EXPECT_EQ(card->QueryInterface(IID_IUnknown, nullptr), E_INVALIDARG);
}

TEST_F(SimCardTest, DisplayNamesComeAsGivenOrFailAsAsked) {
  // Long enough that a fixed buffer of 256 or 512 characters anywhere on the way would cut it and
  // fail the comparison.
  const std::string longName(600, 'x');
  ScenarioFile scenario(json{{"cards",
                              {{{"name", "Edit \"A\""}},
                               {{"name", "tab\there\nnew line"}},
                               {{"name", "Salle d’étalonnage Ü"}},
                               {{"name", longName}},
                               {{"name", ""}},
                               {{"name", nullptr}},
                               {{"fail", {"GetDisplayName"}}}}}});
  auto cards = allCards();
  ASSERT_EQ(cards.size(), 7u);
  struct Expected {
    std::string name;
    HRESULT result;
  };
  const Expected expected[] = {
      {"Edit \"A\"", S_OK}, {"tab\there\nnew line", S_OK}, {"Salle d’étalonnage Ü", S_OK},
      {longName, S_OK},     {"", S_OK},                    {"<none>", S_OK},
      {"<failed>", E_FAIL},
  };
  for (size_t i = 0; i < cards.size(); ++i) {
    HRESULT hr;
    EXPECT_EQ(displayName(cards[i].get(), &hr), expected[i].name) << i;
    EXPECT_EQ(hr, expected[i].result) << i;
  }
}

TEST_F(SimCardTest, AttributesGiveViosOrFail) {
  ScenarioFile scenario(json{{"cards",
                              {{{"vios", -7}},
                               {{"fail", {"GetInt"}}},
                               {{"attributes", false}},
                               {{"output", "none"}, {"input", "none"}}}}});
  auto cards = allCards();
  ASSERT_EQ(cards.size(), 4u);

  auto explicitValue = query<IDeckLinkProfileAttributes>(cards[0].get(), IID_IDeckLinkProfileAttributes);
  ASSERT_TRUE(explicitValue);
  int64_t value = 0;
  EXPECT_EQ(explicitValue->GetInt(BMDDeckLinkVideoIOSupport, &value), S_OK);
  EXPECT_EQ(value, -7);
  // A marker value: the refused call must leave the caller's variable alone, so 42 has to survive
  // it.
  value = 42;
  EXPECT_EQ(explicitValue->GetInt(fourcc("what"), &value), E_INVALIDARG);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(explicitValue->GetInt(BMDDeckLinkVideoIOSupport, nullptr), E_INVALIDARG);

  auto failing = query<IDeckLinkProfileAttributes>(cards[1].get(), IID_IDeckLinkProfileAttributes);
  ASSERT_TRUE(failing);
  // The same check for a failure the scenario asks for: -1 must still be there afterwards.
  value = -1;
  EXPECT_EQ(failing->GetInt(BMDDeckLinkVideoIOSupport, &value), E_FAIL);
  EXPECT_EQ(value, -1);

  HRESULT hr;
  query<IDeckLinkProfileAttributes>(cards[2].get(), IID_IDeckLinkProfileAttributes, &hr);
  EXPECT_EQ(hr, E_NOINTERFACE);

  // With neither output nor input and no "vios" given, the card reports 0. The variable still
  // holds -1 from the failing card, so the 0 can only have been written by this call.
  auto neither = query<IDeckLinkProfileAttributes>(cards[3].get(), IID_IDeckLinkProfileAttributes);
  ASSERT_TRUE(neither);
  EXPECT_EQ(neither->GetInt(BMDDeckLinkVideoIOSupport, &value), S_OK);
  EXPECT_EQ(value, 0);
}

TEST_F(SimCardTest, ConfigurationAcceptsSettingsInEitherRevisionOrFails) {
  ScenarioFile scenario(json{{"cards", {{{"configuration", "both"}}, {{"fail", {"SetInt"}}}}}});
  auto cards = allCards();
  ASSERT_EQ(cards.size(), 2u);
  auto current = query<IDeckLinkConfiguration>(cards[0].get(), IID_IDeckLinkConfiguration);
  auto previous =
      query<IDeckLinkConfiguration_v15_3_1>(cards[0].get(), IID_IDeckLinkConfiguration_v15_3_1);
  ASSERT_TRUE(current);
  ASSERT_TRUE(previous);
  EXPECT_EQ(current->SetInt(bmdDeckLinkConfigVideoInputConnection, bmdVideoConnectionSDI), S_OK);
  EXPECT_EQ(previous->SetInt(bmdDeckLinkConfigVideoInputConnection, bmdVideoConnectionHDMI), S_OK);
  // Each revision answers for itself only.
  HRESULT hr;
  query<IUnknown>(current.get(), IID_IDeckLinkConfiguration_v15_3_1, &hr);
  EXPECT_EQ(hr, E_NOINTERFACE);

  // This card's scenario names no configuration revision, yet the current one is offered, so the
  // failure asked for lies in SetInt and not in the query.
  auto failing = query<IDeckLinkConfiguration>(cards[1].get(), IID_IDeckLinkConfiguration);
  ASSERT_TRUE(failing);
  EXPECT_EQ(failing->SetInt(bmdDeckLinkConfigVideoInputConnection, 1), E_FAIL);
}

TEST_F(SimCardTest, ReferenceCountsFollowComAndInterfacesKeepTheirCard) {
  RecordFile record;
  Ref<IDeckLinkIterator> iterator(entry()());
  ASSERT_TRUE(iterator);
  // Raw pointers are used for the card and the output because the test checks the number each
  // Release returns; every reference taken here has to be given back by hand.
  IDeckLink* card = nullptr;
  ASSERT_EQ(iterator->Next(&card), S_OK);
  iterator.reset();  // the card outlives its iterator

  EXPECT_EQ(card->AddRef(), 2u);
  EXPECT_EQ(card->Release(), 1u);

  IDeckLinkOutput* output = nullptr;
  ASSERT_EQ(card->QueryInterface(IID_IDeckLinkOutput, reinterpret_cast<void**>(&output)), S_OK);
  // The output counts for itself: it starts at 1 whatever the card's count is, and this makes 2.
  // The IUnknown query below adds a third, so the two releases after it return 2 and 1.
  EXPECT_EQ(output->AddRef(), 2u);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(output->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  EXPECT_EQ(unknown, static_cast<IUnknown*>(output));
  EXPECT_EQ(unknown->Release(), 2u);
  EXPECT_EQ(output->Release(), 1u);

  // Dropping the card first: the output's own reference keeps it, the output still works,
  // and the card goes with the output.
  EXPECT_EQ(card->Release(), 1u);
  // The card's last outside reference is gone and its count stands at 1, the one the output holds,
  // so no release may have been recorded yet.
  EXPECT_TRUE(record.events("released").empty());
  Ref<IDeckLinkDisplayModeIterator> modes;
  EXPECT_EQ(output->GetDisplayModeIterator(modes.out()), S_OK);
  modes.reset();
  EXPECT_EQ(output->Release(), 0u);

  // Exactly two events, output before card: the output reaches zero first and then lets go of the
  // card. The iterators dropped earlier add no event of this kind.
  const auto released = record.events("released");
  ASSERT_EQ(released.size(), 2u);
  EXPECT_EQ(released[0], (json{{"card", 0}, {"event", "released"}, {"interface", "output"}}));
  EXPECT_EQ(released[1], (json{{"card", 0}, {"event", "released"}, {"interface", "card"}}));
}

}  // namespace
}  // namespace cardsim_test
