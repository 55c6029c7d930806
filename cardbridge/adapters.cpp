/*
 * Picks the interface revision a card's driver offers and wraps it in the matching adapter
 * template. The generic lambda is compiled once for each revision and runs with the one found.
 * When neither is offered it does not run, and the caller gets a null pointer.
 */
#include "cardbridge/adapters.h"

#include <type_traits>

#include "decklink/newest_revision.h"

namespace cardbridge {

std::unique_ptr<OutIf> makeOutput(IDeckLink* deckLink) {
  std::unique_ptr<OutIf> made;
  withNewestRevision<IDeckLinkOutput, IDeckLinkOutput_v15_3_1>(
      deckLink, IID_IDeckLinkOutput, IID_IDeckLinkOutput_v15_3_1, [&](auto output) {
        using Output = std::remove_pointer_t<decltype(output.get())>;
        // release() passes the reference to the adapter, which gives it back on destruction.
        made = std::make_unique<OutImpl<Output>>(
            output.release(), std::is_same_v<Output, IDeckLinkOutput_v15_3_1>);
      });
  return made;
}

std::unique_ptr<InIf> makeInput(IDeckLink* deckLink) {
  std::unique_ptr<InIf> made;
  withNewestRevision<IDeckLinkInput, IDeckLinkInput_v15_3_1>(
      deckLink, IID_IDeckLinkInput, IID_IDeckLinkInput_v15_3_1, [&](auto input) {
        using Input = std::remove_pointer_t<decltype(input.get())>;
        made = std::make_unique<InImpl<Input>>(input.release());
      });
  return made;
}

}  // namespace cardbridge
