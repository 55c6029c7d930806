// The stand-in Core Foundation's bundle world, set by a test: whether a bundle object can
// be made, whether its code loads (and with an error object or without), and whether the
// iterator entry is in it. It keeps count of what was made and released, so a test can see
// that the code under test releases all it owns but the bundle.
#pragma once

#include <string>

#include "decklink/decklink_api.h"

namespace cf_standin {

struct World {
  bool bundleMade = true;
  bool codeLoads = true;
  bool errorGiven = true;  // a failed load hands out an error object
  CreateIteratorEntry entry = nullptr;
};

// Sets the world for the next calls and forgets what earlier calls made.
void set(const World& world);

struct Seen {
  std::string bundlePath;      // the path a bundle was asked for, empty if none
  std::string symbolAsked;     // the function name looked up, empty if none
  int live = 0;                // objects made and not released, the bundle included
  int strayReleases = 0;       // releases of what the stand-in never made
};
const Seen& seen();

}  // namespace cf_standin
