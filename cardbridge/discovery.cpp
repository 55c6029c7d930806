#include "cardbridge/discovery.h"

#include "cardbridge/text.h"
#include "decklink/binding.h"
#include "decklink/newest_revision.h"

namespace cardbridge {

std::vector<std::string> gSeen;

namespace {

// The card's display name. `ok` tells whether the driver gave one: a call that succeeds
// without a string gave none, as a failed call did.
std::string displayName(IDeckLink* card, bool* ok) {
  PlatformString string = nullptr;
  *ok = card->GetDisplayName(&string) == S_OK && string;
  if (!*ok) return {};
  std::string name = utf8Text(string);
  releasePlatformString(string);
  return name;
}

// Reads the card's video I/O value through whichever attributes revision it offers. True
// when it handed out the object; `io` is set only by a successful read.
bool readVideoIO(IDeckLink* card, int64_t* io) {
  return withNewestRevision<IDeckLinkProfileAttributes, IDeckLinkProfileAttributes_v15_3_1>(
      card, IID_IDeckLinkProfileAttributes, IID_IDeckLinkProfileAttributes_v15_3_1,
      [&](auto attributes) {
        int64_t value = -1;
        if (attributes->GetInt(BMDDeckLinkVideoIOSupport, &value) == S_OK) *io = value;
      });
}

std::string seenLine(IDeckLink* card, bool noAttributes, int64_t io, const OutIf* output) {
  bool named = false;
  std::string name = displayName(card, &named);
  std::string line = named ? name : "?";
  if (noAttributes) line += " (no attributes)";
  line += " [io=";
  line += std::to_string(io);
  if (!output) {
    line += ", no output interface";
  } else if (output->legacy()) {
    line += ", output ok (older driver)";
  } else {
    line += ", output ok";
  }
  line += "]";
  return line;
}

}  // namespace

std::vector<Dev> findDevices() { return findDevicesWith(CreateDeckLinkIteratorInstance()); }

std::vector<Dev> findDevicesWith(IDeckLinkIterator* rawIterator) {
  std::vector<Dev> result;
  ComRef<IDeckLinkIterator> iterator(rawIterator);
  if (!iterator) return result;

  for (;;) {
    IDeckLink* raw = nullptr;
    // A driver that reports success without a card has nothing more to give.
    if (iterator->Next(&raw) != S_OK || !raw) break;
    ComRef<IDeckLink> card(raw);

    // Only a successful read counts; a failed one leaves the value unknown (-1).
    int64_t io = -1;
    const bool attributesOffered = readVideoIO(card.get(), &io);

    std::unique_ptr<OutIf> output = makeOutput(card.get());
    gSeen.push_back(seenLine(card.get(), !attributesOffered, io, output.get()));
    const bool hasInput = makeInput(card.get()) != nullptr;
    if (!output && !hasInput) continue;  // nothing to number; `card` releases it

    bool named = false;
    std::string name = displayName(card.get(), &named);
    result.push_back(Dev{std::move(card), std::move(output),
                         named ? std::move(name) : std::string("Blackmagic device"), hasInput});
  }
  return result;
}

std::vector<Mode> modesOf(OutIf& output) {
  std::vector<Mode> result;
  ComRef<IDeckLinkDisplayModeIterator> iterator;
  if (output.GetDisplayModeIterator(iterator.put()) != S_OK || !iterator) return result;

  for (;;) {
    IDeckLinkDisplayMode* raw = nullptr;
    if (iterator->Next(&raw) != S_OK || !raw) break;
    ComRef<IDeckLinkDisplayMode> mode(raw);

    const BMDDisplayMode code = mode->GetDisplayMode();
    bool supported = false;
    output.DoesSupport(code, &supported);
    if (!supported) continue;

    Mode entry;
    entry.id = code;
    entry.name = fourccText(code);
    // A name handed out as none keeps the code, as a failed call does.
    PlatformString name = nullptr;
    if (mode->GetName(&name) == S_OK && name) {
      entry.name = utf8Text(name);
      releasePlatformString(name);
    }
    entry.width = mode->GetWidth();
    entry.height = mode->GetHeight();
    BMDTimeValue duration = 0;
    BMDTimeScale scale = 0;
    mode->GetFrameRate(&duration, &scale);
    entry.frameDuration = duration;
    entry.timeScale = scale;
    const BMDFieldDominance dominance = mode->GetFieldDominance();
    entry.interlaced = dominance == bmdLowerFieldFirst || dominance == bmdUpperFieldFirst;
    result.push_back(std::move(entry));
  }
  return result;
}

}  // namespace cardbridge
