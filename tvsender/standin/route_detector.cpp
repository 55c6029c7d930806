/*
 * Combines the caster's enabled flag with the world's devices to answer whether routes exist, and
 * tells observers when that answer flips because devices came or went.
 */
#include "tvsender/standin/route_detector.h"

#include "tvsender/standin/journal.h"

namespace tvsender::standin {

void RouteDetector::setRouteDetectionEnabled(bool enabled) {
  enabled_ = enabled;
  journal({{"call", "detector.setRouteDetectionEnabled"}, {"value", enabled}});
}

bool RouteDetector::multipleRoutesDetected() const { return enabled_ && world().hasRoutes(); }

platform::Observation RouteDetector::observeMultipleRoutesDetected(
    unsigned options, std::function<void(const std::shared_ptr<platform::RouteDetector>&)> handler) {
  journal({{"call", "detector.observeMultipleRoutesDetected"}, {"options", options}});
  return observers_.add(options, std::move(handler), shared_from_this());
}

void RouteDetector::devicesChanged(bool hadRoutes, bool hasRoutes) {
  // Going from 0 devices to 1 notifies; going from 1 to 2 does not, as both flags are true.
  // Nothing is sent while detection is disabled.
  if (enabled_ && hadRoutes != hasRoutes) observers_.notify(shared_from_this());
}

}  // namespace tvsender::standin
