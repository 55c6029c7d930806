// The output side's part of a scenario: a card's "playout" object (format in
// cardsim/README.md), read into checked values.
//
// Promises: `readPlayout` either fills a complete, checked value or gives an error text
// naming the offending key ("playout.late[2]: ..."); unknown keys are errors. A card without
// a "playout" object gets the defaults: every call works, every frame is completed on time,
// no stall, and frames offer the pixel-buffer revision of the output that created them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "cardsim/scenario.h"

namespace cardsim {

// A card's "playout" object: how its output misbehaves.
struct PlayoutScenario {
  std::set<std::string, std::less<>> failingCalls;  // output calls that answer E_FAIL
  std::set<int64_t> late;         // frames (by display slot) completed as displayed late
  std::set<int64_t> dropped;      // frames completed as dropped, never shown
  int64_t stallAfter = -1;        // completions delivered before the output stalls; -1 never
  std::set<int64_t> createFails;  // CreateVideoFrame calls, counted from 0, that fail
  std::optional<Revisions> buffer;  // pixel-buffer revisions; none: the creating output's
  bool stopHangs = false;         // StopScheduledPlayback never returns, as a wedged driver's

  bool fails(std::string_view call) const { return failingCalls.count(call) != 0; }
};

// Reads `card`'s "playout" object (the defaults when it has none).
bool readPlayout(const CardSpec& card, PlayoutScenario* playout, std::string* error);

// Checks every card's "playout" object; the error names the key from the scenario's root
// ("cards[1].playout.stallAfter: ...").
bool checkOutputSide(const Scenario& scenario, std::string* error);

}  // namespace cardsim
