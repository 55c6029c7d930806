/*
 * Builds the card list as one JSON string, appended piece by piece, and prints it as a status
 * line. Each card's modes are fetched from its output while the text is being written, so the
 * device records must stay alive until the string is complete. A card's index is its position in
 * the vector, so reordering the vector would renumber the cards.
 */
#include "cardbridge/listing.h"

#include "cardbridge/channel.h"
#include "cardbridge/exit_codes.h"
#include "cardbridge/modes.h"
#include "cardbridge/status_texts.h"
#include "cardbridge/text.h"
#include "decklink/binding.h"

namespace cardbridge {

namespace {

void appendMode(std::string& doc, const Mode& mode) {
  doc += "{\"id\":\"";
  doc += jsonEscape(fourccText(mode.id));
  doc += "\",\"name\":\"";
  doc += jsonEscape(mode.name);
  doc += "\",\"width\":";
  doc += std::to_string(mode.width);
  doc += ",\"height\":";
  doc += std::to_string(mode.height);
  // The rate is the inverse of the frame's length, so the time scale goes on top: 30000 over 1001
  // is about 29.97 frames a second.
  doc += ",\"fpsNum\":";
  doc += std::to_string(mode.timeScale);
  doc += ",\"fpsDen\":";
  doc += std::to_string(mode.frameDuration);
  doc += ",\"interlaced\":";
  doc += mode.interlaced ? "true" : "false";
  doc += "}";
}

}  // namespace

std::string listDocument(const std::vector<Dev>& devices, const std::vector<std::string>& seen) {
  std::string doc = "{\"ok\":true,\"devices\":[";
  for (size_t i = 0; i < devices.size(); ++i) {
    const Dev& dev = devices[i];
    if (i != 0) doc += ",";
    doc += "{\"index\":";
    doc += std::to_string(i);
    doc += ",\"name\":\"";
    doc += jsonEscape(dev.name);
    doc += "\",\"output\":";
    doc += dev.output ? "true" : "false";
    doc += ",\"input\":";
    doc += dev.hasInput ? "true" : "false";
    doc += ",\"modes\":[";
    // A card without an output has nothing to dereference here; it keeps an empty modes array.
    if (dev.output) {
      const std::vector<Mode> modes = modesOf(*dev.output);
      for (size_t j = 0; j < modes.size(); ++j) {
        if (j != 0) doc += ",";
        appendMode(doc, modes[j]);
      }
    }
    doc += "]}";
  }
  doc += "],\"seen\":[";
  for (size_t k = 0; k < seen.size(); ++k) {
    if (k != 0) doc += ",";
    doc += "\"";
    doc += jsonEscape(seen[k]);
    doc += "\"";
  }
  doc += "]}";
  return doc;
}

int doList() {
  // An iterator only proves the card API is there; findDevices asks for its own.
  ComRef<IDeckLinkIterator> probe(CreateDeckLinkIteratorInstance());
  if (!probe) {
    printStatus(kNotInstalledStatus);
    return kExitOk;
  }
  probe.reset();
  const std::vector<Dev> devices = findDevices();
  // findDevices fills gSeen, so it has to run before this line reads it.
  printStatus(listDocument(devices, gSeen));
  return kExitOk;
}

}  // namespace cardbridge
