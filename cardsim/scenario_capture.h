// The input side's part of a scenario: a card's "capture" object and the top-level
// "cables" list (formats in cardsim/README.md), read into checked values.
//
// Promises: each reader either fills a complete, checked value or gives an error text
// that names the offending key ("capture.signal[1].mode: ..." for a card's object,
// "cables[0].input: ..." for the cables); unknown keys are errors. A card without a
// "capture" object gets the defaults: a 1080p30 signal all the time, sound, no stall, and
// every frame with a pixel buffer in the current revision.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cardsim/scenario.h"

namespace cardsim {

// The input signal from a given frame on.
struct SignalSpan {
  int64_t fromFrame = 0;  // frames counted from the first one the card delivers
  bool present = true;    // false: no signal (frames flagged as without input source)
  ModeSpec mode;          // the signal's format while present
};

// A card's "capture" object: what its input delivers, frame by frame.
struct CaptureScenario {
  std::vector<SignalSpan> signal;  // first at frame 0, then rising
  bool sound = true;               // false: EnableAudioInput fails
  int64_t stallAfter = -1;         // the card goes silent after this many frames; -1 never
  Revisions buffer = Revisions::Current;  // the pixel-buffer revisions frames offer
  std::set<int64_t> noBuffer;      // frames that offer no pixel buffer at all
  std::set<int64_t> noBytes;       // frames whose pixel buffer gives no bytes
  std::set<int64_t> soundOnly;     // frame calls that carry sound but no video frame
  std::set<std::string, std::less<>> failingCalls;  // input calls that answer E_FAIL
  bool stopHangs = false;          // StopStreams never returns, as a wedged driver's

  bool fails(std::string_view call) const { return failingCalls.count(call) != 0; }
  // The signal while frame `index` is delivered.
  const SignalSpan& signalAt(int64_t index) const;
};

// One entry of the "cables" list: the cards at its two ends.
struct Cable {
  std::string name;  // names the shared memory "/cardsim-cable-<name>"
  int output = -1;   // card whose output feeds the cable; -1: the output is in another process
  int input = -1;    // card whose input the cable feeds; -1: the input is in another process
};

// Reads `card`'s "capture" object (the defaults when it has none).
bool readCapture(const CardSpec& card, CaptureScenario* capture, std::string* error);

// Reads the scenario's "cables" (none when absent).
bool readCables(const Scenario& scenario, std::vector<Cable>* cables, std::string* error);

// Checks every card's "capture" object and the cables; the error names the key from the
// scenario's root ("cards[2].capture.stallAfter: ...").
bool checkInputSide(const Scenario& scenario, std::string* error);

// The cable that feeds card `card`'s input, or that card `card`'s output feeds; none (null)
// when it has none.
const Cable* cableIntoInput(const std::vector<Cable>& cables, int card);
const Cable* cableFromOutput(const std::vector<Cable>& cables, int card);

// A display mode by code: the card's own modes first, then the standard ones; null when
// neither knows it.
const ModeSpec* findMode(const CardSpec& card, uint32_t code);

}  // namespace cardsim
