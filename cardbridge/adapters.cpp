/*
 * Wraps a card in an adapter for whichever interface revision it answers to, asking for the
 * current one before 15.3.1, and gives nullptr when neither query yields an interface.
 */
#include "cardbridge/adapters.h"

namespace cardbridge {

namespace {

// Asks `deckLink` for T under `iid`; nullptr unless the query succeeds with an interface.
template <typename T>
T* query(IDeckLink* deckLink, const IID& iid) {
  void* object = nullptr;
  if (deckLink->QueryInterface(iid, &object) != S_OK) return nullptr;
  // The reference gained by the query leaves with this pointer; the adapter built on it releases
  // it in its destructor.
  return static_cast<T*>(object);
}

}  // namespace

std::unique_ptr<OutIf> makeOutput(IDeckLink* deckLink) {
  if (auto* current = query<IDeckLinkOutput>(deckLink, IID_IDeckLinkOutput)) {
    return std::make_unique<OutImpl<IDeckLinkOutput>>(current, false);
  }
  if (auto* older = query<IDeckLinkOutput_v15_3_1>(deckLink, IID_IDeckLinkOutput_v15_3_1)) {
    // The flag is what legacy() later returns.
    return std::make_unique<OutImpl<IDeckLinkOutput_v15_3_1>>(older, true);
  }
  return nullptr;
}

std::unique_ptr<InIf> makeInput(IDeckLink* deckLink) {
  if (auto* current = query<IDeckLinkInput>(deckLink, IID_IDeckLinkInput)) {
    return std::make_unique<InImpl<IDeckLinkInput>>(current);
  }
  if (auto* older = query<IDeckLinkInput_v15_3_1>(deckLink, IID_IDeckLinkInput_v15_3_1)) {
    return std::make_unique<InImpl<IDeckLinkInput_v15_3_1>>(older);
  }
  return nullptr;
}

}  // namespace cardbridge
