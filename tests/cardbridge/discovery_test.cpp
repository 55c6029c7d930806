/*
 * Checks the walk over the cards, the modes read from an output and the JSON text built from both,
 * with in-process fakes in place of a driver. A test fills the fakes, offers them on a card by
 * interface id and runs findDevicesWith, modesOf or listDocument. The walk reports in two ways:
 * the records it returns for usable cards, and a line in the global gSeen for each card it met.
 * Release on a fake only counts, so the tests can read those counters afterwards to check who gave
 * back what.
 */
#include "cardbridge/discovery.h"
#include "cardbridge/listing.h"

#include <gtest/gtest.h>

#include "tests/cardbridge/fake_card.h"

namespace cardbridge {

namespace {

using fakes::FakeAttributes;
using fakes::FakeCard;
using fakes::FakeInput;
using fakes::FakeIterator;
using fakes::FakeMode;
using fakes::FakeModeIterator;
using fakes::FakeOutput;

// gSeen outlives a test, so it is emptied on both sides: before, for the exact comparisons, and
// after, to leave nothing behind for other tests in the process.
class DiscoveryTest : public ::testing::Test {
 protected:
  void SetUp() override { gSeen.clear(); }
  void TearDown() override { gSeen.clear(); }
};

// First offers both directions, Middle only attributes and Last only input. Middle must show up in
// gSeen and nowhere else, so Last becomes devs[1], not devs[2].
TEST_F(DiscoveryTest, CardsWithoutOutputOrInputAreSeenButNotNumbered) {
  FakeOutput<0> out0;
  FakeInput<0> in0, in2;
  FakeAttributes attrs0, attrs1, attrs2;
  attrs1.vios = 0;
  attrs2.vios = 1;
  FakeCard first, middle, last;
  first.name = "First";
  // The cast comes before the pointer turns into void*, because the receiver turns it back into
  // exactly this interface type.
  first.offer(IID_IDeckLinkProfileAttributes, static_cast<IDeckLinkProfileAttributes*>(&attrs0));
  first.offer(IID_IDeckLinkOutput, static_cast<IDeckLinkOutput*>(&out0));
  first.offer(IID_IDeckLinkInput, static_cast<IDeckLinkInput*>(&in0));
  middle.name = "Middle";
  middle.offer(IID_IDeckLinkProfileAttributes, static_cast<IDeckLinkProfileAttributes*>(&attrs1));
  last.name = "Last";
  last.offer(IID_IDeckLinkProfileAttributes, static_cast<IDeckLinkProfileAttributes*>(&attrs2));
  last.offer(IID_IDeckLinkInput, static_cast<IDeckLinkInput*>(&in2));
  auto* iterator = new FakeIterator;  // owned by the test; Release only counts
  iterator->cards = {&first, &middle, &last};

  {
    // The records get a block of their own so that their destructors run before the last three
    // counts are read.
    std::vector<Dev> devs = findDevicesWith(iterator);
    ASSERT_EQ(devs.size(), 2u);
    EXPECT_EQ(devs[0].name, "First");
    EXPECT_TRUE(devs[0].output);
    EXPECT_TRUE(devs[0].hasInput);
    EXPECT_EQ(devs[1].name, "Last");
    EXPECT_FALSE(devs[1].output);
    EXPECT_TRUE(devs[1].hasInput);
    EXPECT_EQ(gSeen, (std::vector<std::string>{"First [io=3, output ok]",
                                               "Middle [io=0, no output interface]",
                                               "Last [io=1, no output interface]"}));
    // The unusable card, the attributes and the probing input adapters are released at
    // once; the iterator when the walk ends; kept cards and outputs stay with the records.
    EXPECT_EQ(middle.releases, 1);
    EXPECT_EQ(iterator->releases, 1);
    EXPECT_EQ(attrs0.releases + attrs1.releases + attrs2.releases, 3);
    EXPECT_EQ(in0.releases + in2.releases, 2);
    EXPECT_EQ(first.releases + last.releases + out0.releases, 0);
  }
  EXPECT_EQ(first.releases, 1);
  EXPECT_EQ(last.releases, 1);
  EXPECT_EQ(out0.releases, 1);
  delete iterator;
}

// Each case changes one thing on a card with attributes and an older output. The seen line and the
// record's name are checked apart because they can differ: a name that can't be read is "?" in the
// line but a fixed fallback in the record, while an empty name stays empty in both.
TEST_F(DiscoveryTest, SeenLinePieces) {
  struct Case {
    const char* what;
    std::function<void(FakeCard&, FakeAttributes&)> setUp;
    std::string seen;
    std::string name;
  };
  FakeOutput<1> older;
  const std::vector<Case> cases = {
      {"plain", [](FakeCard&, FakeAttributes&) {}, "Card [io=-7, output ok (older driver)]",
       "Card"},
      {"no attributes",
       [](FakeCard& c, FakeAttributes&) { c.offers.erase(c.offers.begin()); },
       "Card (no attributes) [io=-1, output ok (older driver)]", "Card"},
      {"attributes query succeeds empty",
       [](FakeCard& c, FakeAttributes&) { c.offers.front().second.object = nullptr; },
       "Card (no attributes) [io=-1, output ok (older driver)]", "Card"},
      {"attribute read fails", [](FakeCard&, FakeAttributes& a) { a.fails = true; },
       "Card [io=-1, output ok (older driver)]", "Card"},
      {"name fails", [](FakeCard& c, FakeAttributes&) { c.nameResult = false; },
       "? [io=-7, output ok (older driver)]", "Blackmagic device"},
      {"name without a string", [](FakeCard& c, FakeAttributes&) { c.name.reset(); },
       "? [io=-7, output ok (older driver)]", "Blackmagic device"},
      {"empty name", [](FakeCard& c, FakeAttributes&) { c.name = std::string(); },
       " [io=-7, output ok (older driver)]", ""},
      {"long name", [](FakeCard& c, FakeAttributes&) { c.name = std::string(600, 'x'); },
       std::string(600, 'x') + " [io=-7, output ok (older driver)]", std::string(600, 'x')},
  };
  for (const Case& c : cases) {
    gSeen.clear();
    FakeAttributes attrs;
    // Differs from the -1 shown when the value can't be read, so the two outcomes can't be
    // mistaken for each other.
    attrs.vios = -7;
    FakeCard card;
    // The attributes must be offered first: two of the cases reach them as offers.begin() or
    // offers.front().
    card.offer(IID_IDeckLinkProfileAttributes, static_cast<IDeckLinkProfileAttributes*>(&attrs));
    card.offer(IID_IDeckLinkOutput_v15_3_1, static_cast<IDeckLinkOutput_v15_3_1*>(&older));
    c.setUp(card, attrs);
    FakeIterator iterator;
    iterator.cards = {&card};
    // Declared after the card and the iterator, so the records are destroyed first and their
    // releases reach live fakes.
    std::vector<Dev> devs = findDevicesWith(&iterator);
    ASSERT_EQ(devs.size(), 1u) << c.what;
    EXPECT_EQ(devs[0].name, c.name) << c.what;
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0], c.seen) << c.what;
  }
}

TEST_F(DiscoveryTest, IteratorThatSucceedsWithoutACardEndsTheWalk) {
  FakeInput<0> in;
  FakeCard card;
  card.offer(IID_IDeckLinkInput, static_cast<IDeckLinkInput*>(&in));
  FakeIterator iterator;
  // The null entry answers S_OK without a card. The walk must stop there, so the third entry gives
  // neither a second record nor a second line.
  iterator.cards = {&card, nullptr, &card};
  EXPECT_EQ(findDevicesWith(&iterator).size(), 1u);
  EXPECT_EQ(findDevicesWith(nullptr).size(), 0u);
  // Still one line, since the call with a null iterator adds none.
  EXPECT_EQ(gSeen.size(), 1u);
}

// One output with seven modes, six of them playable. notBgra is left out of out.playable and sits
// in the middle of the list, so the test also sees that the entries after it close the gap.
struct ModeFixture {
  FakeMode hp30{fourcc("Hp30"), "1080p30", 1920, 1080, 1000, 30000, bmdProgressiveFrame};
  FakeMode unnamed{fourcc("Hp29"), std::nullopt, 1920, 1080, 1001, 30000, bmdProgressiveFrame};
  FakeMode emptyName{fourcc("Hp25"), "", 1920, 1080, 1000, 25000, bmdProgressiveFrame};
  FakeMode pal{fourcc("pal "), "PAL \"wide\"", 720, 576, 1000, 25000, bmdUpperFieldFirst};
  FakeMode ntsc{fourcc("ntsc"), "NTSC", 720, 486, 1001, 30000, bmdLowerFieldFirst};
  FakeMode psf{fourcc("Hs25"), "psf", 1920, 1080, 1000, 25000, bmdProgressiveSegmentedFrame};
  FakeMode notBgra{fourcc("4k60"), "2160p60", 3840, 2160, 1000, 60000, bmdProgressiveFrame};
  FakeModeIterator iterator;
  FakeOutput<0> out;
  FakeCard card;
  // Declared last so that it is destroyed first, while the output and the card it was made from
  // still exist.
  std::unique_ptr<OutIf> adapter;

  ModeFixture() {
    iterator.modes = {&hp30, &unnamed, &emptyName, &pal, &notBgra, &ntsc, &psf};
    out.modeIterator = &iterator;
    out.playable = {fourcc("Hp30"), fourcc("Hp29"), fourcc("Hp25"), fourcc("pal "),
                    fourcc("ntsc"), fourcc("Hs25")};
    card.offer(IID_IDeckLinkOutput, static_cast<IDeckLinkOutput*>(&out));
    adapter = makeOutput(&card);
  }
};

TEST_F(DiscoveryTest, ModesOfListsPlayableModesInOrder) {
  ModeFixture f;
  const std::vector<Mode> modes = modesOf(*f.adapter);
  ASSERT_EQ(modes.size(), 6u);
  EXPECT_EQ(modes[0].id, fourcc("Hp30"));
  EXPECT_EQ(modes[0].name, "1080p30");
  EXPECT_EQ(modes[0].width, 1920);
  EXPECT_EQ(modes[0].height, 1080);
  EXPECT_EQ(modes[0].frameDuration, 1000);
  // 30000 / 1000 gives 30 frames a second; the next mode's duration of 1001 gives about 29.97.
  EXPECT_EQ(modes[0].timeScale, 30000);
  EXPECT_FALSE(modes[0].interlaced);
  EXPECT_EQ(modes[1].name, "Hp29");  // GetName failed: the code stands in
  EXPECT_EQ(modes[1].frameDuration, 1001);
  EXPECT_EQ(modes[2].name, "");
  EXPECT_EQ(modes[3].name, "PAL \"wide\"");
  EXPECT_TRUE(modes[3].interlaced);
  // Sixth in the iterator but fifth here, because notBgra before it was dropped.
  EXPECT_EQ(modes[4].id, fourcc("ntsc"));
  EXPECT_TRUE(modes[4].interlaced);
  // A progressive segmented frame does not count as interlaced.
  EXPECT_FALSE(modes[5].interlaced);
  // Every mode is released, listed or not, and so is the iterator.
  for (FakeMode* m : f.iterator.modes) EXPECT_EQ(m->releases, 1) << fourccText(m->id);
  EXPECT_EQ(f.iterator.releases, 1);
}

TEST_F(DiscoveryTest, NoModeIteratorGivesNoModes) {
  ModeFixture f;
  f.out.result = E_FAIL;  // fails, even though it hands an iterator out
  EXPECT_TRUE(modesOf(*f.adapter).empty());
  // An iterator handed out by a failed call still has to be given back.
  EXPECT_EQ(f.iterator.releases, 1);
  f.out.result = S_OK;
  f.out.modeIterator = nullptr;  // succeeds without one
  EXPECT_TRUE(modesOf(*f.adapter).empty());
}

TEST_F(DiscoveryTest, DocumentBytes) {
  ModeFixture f;
  f.iterator.modes = {&f.pal, &f.hp30};
  std::vector<Dev> devs;
  // Dev owns its output through a unique_ptr, so it is moved in; an initializer list would have to
  // copy it.
  devs.push_back(Dev{ComRef<IDeckLink>(), std::move(f.adapter), "Edit \"A\"\tCaf\xc3\xa9", false});
  devs.push_back(Dev{ComRef<IDeckLink>(), nullptr, "In", true});
  const std::vector<std::string> seen = {"Edit \"A\"\tCaf\xc3\xa9 [io=2, output ok]",
                                         "Dead (no attributes) [io=-1, no output interface]",
                                         "In [io=1, no output interface]"};
  // Indexes count the records, so the Dead card has a line in "seen" but takes no number. Quotes
  // are escaped, the tab becomes a space, and the UTF-8 bytes pass unchanged. The rate is
  // timeScale over frameDuration, 25000 over 1000 for PAL, and a device without an output gets an
  // empty mode list.
  EXPECT_EQ(listDocument(devs, seen),
            "{\"ok\":true,\"devices\":["
            "{\"index\":0,\"name\":\"Edit \\\"A\\\" Caf\xc3\xa9\",\"output\":true,\"input\":false,"
            "\"modes\":["
            "{\"id\":\"pal \",\"name\":\"PAL \\\"wide\\\"\",\"width\":720,\"height\":576,"
            "\"fpsNum\":25000,\"fpsDen\":1000,\"interlaced\":true},"
            "{\"id\":\"Hp30\",\"name\":\"1080p30\",\"width\":1920,\"height\":1080,"
            "\"fpsNum\":30000,\"fpsDen\":1000,\"interlaced\":false}]},"
            "{\"index\":1,\"name\":\"In\",\"output\":false,\"input\":true,\"modes\":[]}],"
            "\"seen\":[\"Edit \\\"A\\\" Caf\xc3\xa9 [io=2, output ok]\","
            "\"Dead (no attributes) [io=-1, no output interface]\","
            "\"In [io=1, no output interface]\"]}");
  EXPECT_EQ(listDocument({}, {}), "{\"ok\":true,\"devices\":[],\"seen\":[]}");
}

}  // namespace

}  // namespace cardbridge
