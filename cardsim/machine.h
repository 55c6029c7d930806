// The simulated machine: the cards of one scenario, the settings each card keeps, and the
// record their events go to. Every object handed out for a card holds the machine alive.
//
// Promises: `currentMachine` reads CARDSIM_SCENARIO and CARDSIM_RECORD and gives the same
// machine for as long as the scenario path, the scenario file's content and the record
// path stay the same, so the cards behave as one set of hardware across iterators; any
// change builds a new machine. It is safe to call from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cardsim/card_timing.h"
#include "cardsim/record.h"
#include "cardsim/scenario.h"

namespace cardsim {

class InputUnit;
class OutputUnit;
class CableSegment;

// What a card remembers while the process runs. The playout and capture sides add their
// running state here.
struct CardState {
  std::mutex mu;
  std::map<uint32_t, int64_t> settings;  // configuration item -> latest value set
  // The capture side (sim_input_unit.h) and the loopback cable this card's output feeds
  // (cable_ends.cpp), each made on first use.
  std::shared_ptr<InputUnit> input;
  std::shared_ptr<OutputUnit> output;  // the playout side (sim_output_unit.h), made on first use
  std::shared_ptr<CableSegment> cableOut;
  bool cableOutFound = false;
};

class Machine {
 public:
  Machine(Scenario scenario, std::shared_ptr<Record> record);

  const Scenario& scenario() const { return scenario_; }
  int cardCount() const { return static_cast<int>(scenario_.cards.size()); }
  const CardSpec& card(int index) const { return scenario_.cards.at(static_cast<size_t>(index)); }
  CardState& state(int index) { return *states_.at(static_cast<size_t>(index)); }
  // The card's clock, fixed when the machine (the cards) was made.
  const CardTiming& timing(int index) const { return timings_.at(static_cast<size_t>(index)); }
  Record& record() { return *record_; }

  // The latest value set for a configuration item of a card, if any.
  std::optional<int64_t> setting(int index, uint32_t item);

 private:
  const Scenario scenario_;
  const std::shared_ptr<Record> record_;
  std::vector<std::unique_ptr<CardState>> states_;
  std::vector<CardTiming> timings_;
};

// The machine the environment describes. None, with `error` set ("scenario <path>: ..."),
// when the scenario cannot be read or is not valid.
std::shared_ptr<Machine> currentMachine(std::string* error);

}  // namespace cardsim
