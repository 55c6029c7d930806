// A card's "clock" object in the scenario (format in cardsim/README.md), read into checked
// values: the card's own oscillator (steady offset and wander), how late its callbacks may
// come, and the genlock reference it may follow.
//
// Promises: readClock either gives a complete, checked value or throws ScenarioError naming
// the offending key ("cards[0].clock.wander.period: ..."); unknown keys are errors. A card
// without "clock" has `present` false and runs on the host's clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace cardsim {

constexpr int64_t kMaxJitterUs = 20000;

struct ReferenceSpec {
  std::string name;   // names the shared time zero (clock_reference.h)
  double ppm = 0;     // the reference's offset against the host's clock
  bool locked = true; // false: present but not locked; the card runs on its own oscillator
};

struct ClockSpec {
  bool present = false;
  double ppm = 0;              // steady offset of the card's own oscillator
  double wanderPpm = 0;        // amplitude of its sinusoidal wander
  double wanderPeriodS = 0;    // the wander's period in seconds; 0: no wander
  int64_t jitterUs = 0;        // callbacks come up to this much late
  std::optional<ReferenceSpec> reference;
};

// Reads the "clock" value at `path`.
ClockSpec readClock(const nlohmann::json& value, const std::string& path);

}  // namespace cardsim
