// The macOS side of the driver binding (decklink/binding_macos.cpp), built for Linux against
// a stand-in Core Foundation (cf_standin.cpp): which framework states read as present,
// missing and refused, and that nothing it made is left unreleased but the bundle it keeps.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "decklink/binding.h"
#include "tests/cardbridge/cf_standin.h"
#include "tests/support/temp_dir.h"

namespace cardbridge {

namespace {

IDeckLinkIterator* fakeEntry() { return nullptr; }

TEST(BindingMacosTest, TellsMissingFromRefused) {
  testsupport::TempDir dir{"binding-macos"};
  const std::string there = dir.path() + "/DeckLinkAPI.framework";
  std::filesystem::create_directory(there);
  const std::string absent = dir.path() + "/Nothing.framework";

  struct Case {
    const char* what;
    std::string where;
    cf_standin::World world;
    CardApi state;
    int keptBundles;  // a bundle object is kept only once it was made
  };
  const Case cases[] = {
      {"loads, has the entry", there, {true, true, true, &fakeEntry}, CardApi::Present, 1},
      // A hardened host without the library-validation entitlement.
      {"refused, error given", there, {true, false, true, &fakeEntry}, CardApi::Refused, 1},
      {"refused, no error", there, {true, false, false, &fakeEntry}, CardApi::Refused, 1},
      {"loads, no entry", there, {true, true, true, nullptr}, CardApi::Missing, 1},
      {"no bundle object", there, {false, true, true, &fakeEntry}, CardApi::Missing, 0},
      // Not there: missing even if the system would make a bundle object and fail its load.
      {"not there", absent, {true, false, true, &fakeEntry}, CardApi::Missing, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cf_standin::set(c.world);
    const CardApiBinding found = bindCardApi(c.where.c_str());
    EXPECT_EQ(found.state, c.state);
    EXPECT_EQ(found.entry, c.state == CardApi::Present ? &fakeEntry : nullptr);
    EXPECT_EQ(cf_standin::seen().live, c.keptBundles);
    EXPECT_EQ(cf_standin::seen().strayReleases, 0);
    if (c.keptBundles) {
      EXPECT_EQ(cf_standin::seen().bundlePath, c.where);
    }
    if (c.state == CardApi::Present) {
      EXPECT_EQ(cf_standin::seen().symbolAsked, "CreateDeckLinkIteratorInstance_0004");
    }
  }
}

}  // namespace

}  // namespace cardbridge
