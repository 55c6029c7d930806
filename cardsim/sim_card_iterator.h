// The card iterator that the library's entry hands out (IDeckLinkIterator).
//
// Promises: Next yields a new card object, with one reference for the caller, for each
// card of the machine in scenario order, then S_FALSE with null.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

#include "decklink/decklink_api.h"
#include "cardsim/com_object.h"
#include "cardsim/machine.h"

namespace cardsim {

class SimCardIterator final : public ComObject<IDeckLinkIterator> {
 public:
  explicit SimCardIterator(std::shared_ptr<Machine> machine) : machine_(std::move(machine)) {}

  HRESULT QueryInterface(REFIID iid, void** object) override {
    return answerUnknownOnly(iid, object);
  }
  HRESULT Next(IDeckLink** deckLink) override;

 private:
  const std::shared_ptr<Machine> machine_;
  std::atomic<size_t> next_{0};
};

}  // namespace cardsim
