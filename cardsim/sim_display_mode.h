// Display modes (IDeckLinkDisplayMode) and the iterator over a card's modes.
//
// Promises: a mode answers exactly what its ModeSpec says; GetName hands out a new platform
// string that the caller releases (or none, or fails, as the scenario says). The iterator
// yields a new mode object, with one reference for the caller, for each of the card's
// modes in scenario order, then S_FALSE with null.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

#include "decklink/decklink_api.h"
#include "decklink/method_defaults.h"
#include "cardsim/com_object.h"
#include "cardsim/machine.h"

namespace cardsim {

class SimDisplayMode final : public ComObject<UnimplementedDisplayMode> {
 public:
  explicit SimDisplayMode(ModeSpec spec) : spec_(std::move(spec)) {}

  HRESULT QueryInterface(REFIID iid, void** object) override {
    return answerUnknownOnly(iid, object);
  }
  HRESULT GetName(PlatformString* name) override;
  BMDDisplayMode GetDisplayMode() override { return spec_.code; }
  long GetWidth() override { return static_cast<long>(spec_.width); }
  long GetHeight() override { return static_cast<long>(spec_.height); }
  HRESULT GetFrameRate(BMDTimeValue* frameDuration, BMDTimeScale* timeScale) override;
  BMDFieldDominance GetFieldDominance() override { return spec_.field; }

 private:
  const ModeSpec spec_;
};

class SimDisplayModeIterator final : public ComObject<IDeckLinkDisplayModeIterator> {
 public:
  SimDisplayModeIterator(std::shared_ptr<Machine> machine, int card)
      : machine_(std::move(machine)), card_(card) {}

  HRESULT QueryInterface(REFIID iid, void** object) override {
    return answerUnknownOnly(iid, object);
  }
  HRESULT Next(IDeckLinkDisplayMode** mode) override;

 private:
  const std::shared_ptr<Machine> machine_;
  const int card_;
  std::atomic<size_t> next_{0};
};

}  // namespace cardsim
