// The one entry the library exports: a new card iterator over the machine that the
// environment describes, or none when the scenario cannot be used.
#include <cstdio>
#include <string>
#include <utility>

#include "decklink/decklink_api.h"
#include "cardsim/machine.h"
#include "cardsim/sim_card_iterator.h"

extern "C" __attribute__((visibility("default"))) IDeckLinkIterator*
CreateDeckLinkIteratorInstance_0004(void) {
  std::string error;
  auto machine = cardsim::currentMachine(&error);
  if (!machine) {
    // The host only learns "no card API"; whoever wrote the scenario learns why.
    std::fprintf(stderr, "cardsim: %s\n", error.c_str());
    return nullptr;
  }
  if (machine->scenario().iteratorFails) return nullptr;
  return new cardsim::SimCardIterator(std::move(machine));
}
