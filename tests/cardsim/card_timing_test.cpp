// Cards on a named genlock reference, through the card API: every card locked to one
// reference keeps the same time, in this process or another (whose time zero this process
// finds in the reference's file), and a card's own offset is set aside while it is locked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "cardsim/clock_reference.h"
#include "tests/cardsim/cardsim_fixture.h"
#include "tests/cardsim/clock_bracket.h"

namespace cardsim_test {
namespace {

using json = nlohmann::json;
using CardTimingTest = CardsimTest;

constexpr int64_t kNs = 1'000'000'000;

class House {
 public:
  House() { std::remove(path().c_str()); }
  ~House() { std::remove(path().c_str()); }
  const std::string name = "timing-test-" + std::to_string(::getpid());
  std::string path() const { return cardsim::referencePath(name); }
};

json lockedCard(const House& house, double ownPpm) {
  return {{"input", "none"},
          {"clock", {{"ppm", ownPpm}, {"reference", {{"name", house.name}, {"ppm", -12}}}}}};
}

// The output of `card`, enabled in 1080p30 so that its hardware clock answers.
Ref<IDeckLinkOutput> enabledOutput(IDeckLink* card) {
  auto output = query<IDeckLinkOutput>(card, IID_IDeckLinkOutput);
  EXPECT_TRUE(output);
  if (output) {
    EXPECT_EQ(output->EnableVideoOutput(bmdModeHD1080p30, 0), S_OK);
  }
  return output;
}

bool hardwareNs(IDeckLinkOutput* output, int64_t* ns) {
  BMDTimeValue inFrame = 0, perFrame = 0;
  return output->GetHardwareReferenceClock(kNs, ns, &inFrame, &perFrame) == S_OK;
}

TEST_F(CardTimingTest, CardsLockedToOneReferenceKeepOneTime) {
  House house;
  // The second card's own oscillator is far off; locked, it follows the reference.
  ScenarioFile scenario(json{{"cards", {lockedCard(house, 0), lockedCard(house, 1500)}}});
  auto cards = allCards();
  ASSERT_EQ(cards.size(), 2u);
  auto first = enabledOutput(cards[0].get());
  auto second = enabledOutput(cards[1].get());
  for (int i = 0; i < 20; ++i) {
    int64_t a = 0, b = 0, c = 0;
    ASSERT_TRUE(hardwareNs(first.get(), &a));
    ASSERT_TRUE(hardwareNs(second.get(), &b));
    ASSERT_TRUE(hardwareNs(first.get(), &c));
    ASSERT_LE(a, b);
    ASSERT_LE(b, c);
  }
  // Another set of cards (a new scenario, as a second process would have) finds the same
  // reference.
  int64_t before = 0;
  ASSERT_TRUE(hardwareNs(first.get(), &before));
  ScenarioFile later(json{{"cards", {lockedCard(house, -700)}}});
  auto laterCards = allCards();
  auto third = enabledOutput(laterCards[0].get());
  int64_t during = 0, after = 0;
  ASSERT_TRUE(hardwareNs(third.get(), &during));
  ASSERT_TRUE(hardwareNs(first.get(), &after));
  EXPECT_LE(before, during);
  EXPECT_LE(during, after);
}

TEST_F(CardTimingTest, AReferenceMadeByAnotherProcessIsFollowedFromItsTimeZero) {
  House house;
  const int64_t zero = steadyNs() - 10 * kNs;  // as another process left it, ten seconds ago
  std::ofstream(house.path()) << zero << "\n";
  ScenarioFile scenario(json{{"cards", {lockedCard(house, 300)}}});
  auto cards = allCards();
  auto output = enabledOutput(cards[0].get());
  const Bracketed now = bracketed([&](int64_t* ns) { return hardwareNs(output.get(), ns); });
  // card = (host - zero) x (1 - 12 ppm), at some host time within the bracket.
  EXPECT_TRUE(ranAt(-12, Bracketed{zero, 0, zero}, now));
  std::ifstream file(house.path());
  int64_t kept = 0;
  file >> kept;
  EXPECT_EQ(kept, zero) << "the reference's time zero is never rewritten";
}

}  // namespace
}  // namespace cardsim_test
