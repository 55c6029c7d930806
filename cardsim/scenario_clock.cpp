/*
 * Turns a card's clock JSON into a ClockSpec, throwing through bad() at the first wrong key or
 * value. Each object is tested for its type, then for unknown keys, and only then read key by key.
 * The spec is returned at the very end, so a refusal leaves the caller with no half-filled value.
 */
#include "cardsim/scenario_clock.h"

#include <cmath>
#include <limits>

#include "cardsim/card_clock.h"
#include "cardsim/scenario_json.h"

namespace cardsim {
namespace {

using nlohmann::json;

// One wander period at most a day: the card's clock arithmetic stays in range.
constexpr double kMaxWanderPeriodS = 86400;

// An absent key counts as 0, so a caller that requires the key has to look for it first. `low`
// must be -kMaxOffsetPpm or 0, because the error text knows just these two ranges.
double offsetPpm(const json& object, const std::string& path, const char* key, double low) {
  auto it = object.find(key);
  if (it == object.end()) return 0;
  const std::string limits = low < 0 ? "-2000 to 2000" : "0 to 2000";
  // is_number comes first: get<double> on a string would throw the JSON library's own exception,
  // which is no ScenarioError.
  if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < low ||
      it->get<double>() > kMaxOffsetPpm) {
    bad(at(path, key), "expected parts per million (a number, " + limits + ")");
  }
  return it->get<double>();
}

void checkObject(const json& value, const std::string& path) {
  if (!value.is_object()) bad(path, "expected an object");
}

}  // namespace

ClockSpec readClock(const json& value, const std::string& path) {
  checkObject(value, path);
  checkKeys(value, path, {"ppm", "wander", "jitter", "reference"});
  ClockSpec clock;
  // Set even for an empty object, which tells "clock": {} apart from a card without a clock.
  clock.present = true;
  clock.ppm = offsetPpm(value, path, "ppm", -kMaxOffsetPpm);

  if (auto it = value.find("wander"); it != value.end()) {
    const std::string wander = at(path, "wander");
    checkObject(*it, wander);
    checkKeys(*it, wander, {"ppm", "period"});
    if (!it->contains("ppm")) bad(at(wander, "ppm"), "missing");
    clock.wanderPpm = offsetPpm(*it, wander, "ppm", 0);
    auto period = it->find("period");
    if (period == it->end()) bad(at(wander, "period"), "missing");
    // Zero is refused because a wanderPeriodS of 0 already means no wander.
    if (!period->is_number() || !(period->get<double>() > 0) ||
        period->get<double>() > kMaxWanderPeriodS) {
      bad(at(wander, "period"), "expected seconds (a number above 0, at most 86400)");
    }
    clock.wanderPeriodS = period->get<double>();
  }

  if (auto it = value.find("jitter"); it != value.end()) {
    // 20000 passes, but 20000.0 is refused as a float. 18446744073709551615 becomes -1 as int64_t,
    // so the test for negatives already stops it.
    if (!it->is_number_integer() || it->get<int64_t>() < 0 || it->get<int64_t>() > kMaxJitterUs ||
        (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(kMaxJitterUs))) {
      bad(at(path, "jitter"), "expected microseconds (an integer, 0 to 20000)");
    }
    clock.jitterUs = it->get<int64_t>();
  }

  if (auto it = value.find("reference"); it != value.end()) {
    const std::string reference = at(path, "reference");
    checkObject(*it, reference);
    checkKeys(*it, reference, {"name", "ppm", "locked"});
    ReferenceSpec spec;
    auto name = it->find("name");
    if (name == it->end()) bad(at(reference, "name"), "missing");
    if (!name->is_string() || !validSharedName(name->get<std::string>())) {
      bad(at(reference, "name"), "expected 1 to 64 of the characters A-Z a-z 0-9 - _ .");
    }
    spec.name = name->get<std::string>();
    spec.ppm = offsetPpm(*it, reference, "ppm", -kMaxOffsetPpm);
    // Without this key the reference counts as locked.
    if (auto locked = it->find("locked"); locked != it->end()) {
      if (!locked->is_boolean()) bad(at(reference, "locked"), "expected true or false");
      spec.locked = locked->get<bool>();
    }
    clock.reference = std::move(spec);
  }
  return clock;
}

}  // namespace cardsim
