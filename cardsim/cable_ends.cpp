// The loopback cable's ends: each card whose output a scenario cable names writes what it
// shows and plays into that cable (cable_segment.h); other cards play into nothing. A card
// whose input a cable names reads from it.
#include "cardsim/cable_ends.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "cardsim/cable_segment.h"
#include "cardsim/machine.h"
#include "cardsim/scenario_capture.h"

namespace cardsim {
namespace {

// The cable card `card`'s output feeds, found once per machine and card.
std::shared_ptr<CableSegment> outputCable(Machine& machine, int card) {
  if (card < 0 || card >= machine.cardCount()) return nullptr;
  CardState& state = machine.state(card);
  std::lock_guard<std::mutex> lock(state.mu);
  if (!state.cableOutFound) {
    state.cableOutFound = true;
    std::vector<Cable> cables;
    std::string error;
    if (readCables(machine.scenario(), &cables, &error)) {
      if (const Cable* cable = cableFromOutput(cables, card)) {
        state.cableOut = cableNamed(cable->name, &error);
        if (!state.cableOut) std::fprintf(stderr, "cardsim: %s\n", error.c_str());
        if (state.cableOut) state.cableOut->setSourceClock(machine.timing(card).clock.params());
      }
    }
  }
  return state.cableOut;
}

int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void loopbackShowFrame(Machine& machine, int card, const uint8_t* bgra, long rowBytes,
                       int width, int height, BMDDisplayMode mode, int64_t frameDuration,
                       int64_t timeScale, int64_t cardNs) {
  if (auto cable = outputCable(machine, card)) {
    cable->showFrame(bgra, rowBytes, CableFormat{mode, width, height, frameDuration, timeScale},
                     nowNs(), cardNs);
  }
}

void loopbackPlaySound(Machine& machine, int card, const int16_t* samples,
                       uint32_t sampleFrames, uint32_t channels, int64_t cardNs) {
  if (auto cable = outputCable(machine, card)) {
    cable->playSound(samples, sampleFrames, channels, nowNs(), cardNs);
  }
}

void loopbackOutputStopped(Machine& machine, int card) {
  if (auto cable = outputCable(machine, card)) cable->stopped();
}

InputCable inputCable(const Machine& machine, int card) {
  InputCable in;
  std::vector<Cable> cables;
  std::string error;
  if (readCables(machine.scenario(), &cables, &error)) {
    if (const Cable* cable = cableIntoInput(cables, card)) {
      in.cabled = true;
      in.segment = cableNamed(cable->name, &error);
      if (!in.segment) std::fprintf(stderr, "cardsim: %s\n", error.c_str());
    }
  }
  return in;
}

}  // namespace cardsim
