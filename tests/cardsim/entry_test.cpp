// The library's one entry: what it exports, when it gives no iterator, and which set of
// cards each iterator sees.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/cardsim/cardsim_fixture.h"

namespace cardsim_test {
namespace {

using EntryTest = CardsimTest;

TEST_F(EntryTest, ExportsTheIteratorEntryAndNothingElse) {
  EXPECT_NE(dlsym(libraryHandle(), "CreateDeckLinkIteratorInstance_0004"), nullptr);
  // Every function the library defines and exports, from its dynamic symbol table: the
  // platform-string helpers linked into it must stay its own.
  FILE* pipe = popen("nm -D --defined-only " CARDSIM_LIBRARY, "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> functions;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    char kind = 0;
    char name[400] = {0};
    if (std::sscanf(line, "%*s %c %399s", &kind, name) == 2 && (kind == 'T' || kind == 'W')) {
      functions.push_back(name);
    }
  }
  pclose(pipe);
  EXPECT_EQ(functions, std::vector<std::string>{"CreateDeckLinkIteratorInstance_0004"});
}

TEST_F(EntryTest, IteratorAnswersIUnknownOnlyAndRefusesNullOut) {
  Ref<IDeckLinkIterator> iterator(entry()());
  ASSERT_TRUE(iterator);
  HRESULT hr;
  EXPECT_EQ(query<IUnknown>(iterator.get(), IID_IUnknown, &hr).get(),
            static_cast<IUnknown*>(iterator.get()));
  query<IUnknown>(iterator.get(), IID_IDeckLinkOutput, &hr);
  EXPECT_EQ(hr, E_NOINTERFACE);
  EXPECT_EQ(iterator->Next(nullptr), E_INVALIDARG);
}

TEST_F(EntryTest, NoCardsAndAFailingIterator) {
  {
    ScenarioFile scenario("{\"cards\": []}");
    EXPECT_TRUE(allCards().empty());
  }
  ScenarioFile scenario("{\"iteratorFails\": true, \"cards\": [{}]}");
  testing::internal::CaptureStderr();
  EXPECT_EQ(entry()(), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(EntryTest, ChangedScenarioGivesNewCardsAndOldCardsKeepTheirs) {
  ScenarioFile scenario("{\"cards\": [{\"name\": \"first\"}]}");
  auto before = allCards();
  ASSERT_EQ(before.size(), 1u);
  scenario.rewrite("{\"cards\": [{\"name\": \"second\"}, {}]}");
  auto after = allCards();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(displayName(after[0].get()), "second");
  EXPECT_EQ(displayName(before[0].get()), "first");
  // Without a scenario again: the default cards.
  ::unsetenv("CARDSIM_SCENARIO");
  EXPECT_EQ(allCards().size(), 3u);
}

TEST_F(EntryTest, RecordThatCannotBeOpenedIsReportedAndCardsStillWork) {
  const std::string path = tempPath("no-such-folder") + "/record.jsonl";
  ::setenv("CARDSIM_RECORD", path.c_str(), 1);
  testing::internal::CaptureStderr();
  auto cards = allCards();
  auto again = allCards();  // the same machine: said once only
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "cardsim: record " + path + ": No such file or directory\n");
  EXPECT_EQ(cards.size(), 3u);
  EXPECT_EQ(displayName(cards[0].get()), "DeckLink Simulated Duplex (1)");
  ::unsetenv("CARDSIM_RECORD");
}

}  // namespace
}  // namespace cardsim_test
