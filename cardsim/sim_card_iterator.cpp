/*
 * Hands out the machine's cards through an atomic position, so concurrent callers get different
 * cards.
 */
#include "cardsim/sim_card_iterator.h"

#include "cardsim/sim_card.h"

namespace cardsim {

HRESULT SimCardIterator::Next(IDeckLink** deckLink) {
  if (!deckLink) return E_INVALIDARG;
  *deckLink = nullptr;
  const size_t count = static_cast<size_t>(machine_->cardCount());
  const size_t at = next_.fetch_add(1);
  if (at >= count) {
    // Stops the position from growing with calls past the end.
    next_.store(count);
    return S_FALSE;
  }
  *deckLink = new SimCard(machine_, static_cast<int>(at));
  return S_OK;
}

}  // namespace cardsim
