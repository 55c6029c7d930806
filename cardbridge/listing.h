// The --list mode: the document that names every card, what it can do and the display
// modes it plays, built from what discovery found.
//
// Promises: the document is one line of JSON, cards in device-number order, every text
// escaped (text.h). doList (modes.h) prints it, or the "not installed" object without the
// card API. Main thread.
#pragma once

#include <string>
#include <vector>

#include "cardbridge/discovery.h"

namespace cardbridge {

// The --list document for `devices` and `seen`, one line without its newline.
std::string listDocument(const std::vector<Dev>& devices, const std::vector<std::string>& seen);

}  // namespace cardbridge
