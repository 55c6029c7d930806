#include "cardbridge/playout/playout_state.h"

namespace cardbridge {

// Deliberately never destroyed: a card that still holds the player could call back while
// the process runs its exit handlers, and must then find the state intact.
Shared& G = *new Shared;

}  // namespace cardbridge
