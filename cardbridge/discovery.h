// Finding the cards and the display modes they can play out.
//
// Promises: the position of a card in findDevices' result is its device number, the same
// in every mode. Cards that can neither play out nor capture get no number but still get
// a diagnostic text in gSeen. Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cardbridge/adapters.h"
#include "decklink/com_ref.h"
#include "decklink/decklink_api.h"

namespace cardbridge {

// A card that can play out, capture, or both.
struct Dev {
  ComRef<IDeckLink> deckLink;     // the iterator's reference, kept as long as the record
  std::unique_ptr<OutIf> output;  // none when the card offers no output interface
  std::string name;               // display name, UTF-8
  bool hasInput = false;          // an input interface of either revision is offered
};

// A display mode the card can play out as 8-bit BGRA without conversion.
struct Mode {
  uint32_t id = 0;  // four-character code, e.g. 'Hp30'
  std::string name;
  int64_t width = 0;
  int64_t height = 0;
  int64_t frameDuration = 0;  // one frame lasts frameDuration / timeScale seconds
  int64_t timeScale = 0;
  bool interlaced = false;  // lower or upper field first
};

// One diagnostic text per card the iterator yielded, in order, across every call of
// findDevices: name, "(no attributes)", the video I/O value and what output was found.
extern std::vector<std::string> gSeen;

// The cards, in the order the driver lists them; empty without the card API.
std::vector<Dev> findDevices();
// The same over an iterator the caller supplies (and hands over: it is released here).
std::vector<Dev> findDevicesWith(IDeckLinkIterator* iterator);

// The modes `output` plays, in the order its display-mode iterator gives them.
std::vector<Mode> modesOf(OutIf& output);

}  // namespace cardbridge
