/*
 * Answers mode questions from a private copy of the ModeSpec and walks a card's mode list by an
 * atomic position.
 */
#include "cardsim/sim_display_mode.h"

namespace cardsim {

HRESULT SimDisplayMode::GetName(PlatformString* name) {
  if (!name) return E_INVALIDARG;
  *name = nullptr;
  if (spec_.failGetName) return E_FAIL;
  // A mode without a name answers S_OK with null, unlike one told to fail.
  if (spec_.hasName) *name = newPlatformString(spec_.name.c_str());
  return S_OK;
}

HRESULT SimDisplayMode::GetFrameRate(BMDTimeValue* frameDuration, BMDTimeScale* timeScale) {
  if (spec_.failGetFrameRate) return E_FAIL;
  // Either pointer may be null when the caller wants just the other value.
  if (frameDuration) *frameDuration = spec_.frameDuration;
  if (timeScale) *timeScale = spec_.timeScale;
  return S_OK;
}

HRESULT SimDisplayModeIterator::Next(IDeckLinkDisplayMode** mode) {
  if (!mode) return E_INVALIDARG;
  *mode = nullptr;
  const auto& modes = machine_->card(card_).modes;
  // Taking the index and advancing are one step, so two threads cannot receive the same entry.
  const size_t at = next_.fetch_add(1);
  if (at >= modes.size()) {
    next_.store(modes.size());  // stays at the end however often it is asked
    return S_FALSE;
  }
  *mode = new SimDisplayMode(modes[at]);
  return S_OK;
}

}  // namespace cardsim
