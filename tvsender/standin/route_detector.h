// The stand-in's route detector: more than one route exists while detection is enabled and
// the world has at least one AirPlay device. Journals what the caster asks of it; changes
// are notified on the world's thread when devices come or go.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "tvsender/platform/route_detector.h"
#include "tvsender/standin/observers.h"
#include "tvsender/standin/world_access.h"

namespace tvsender::standin {

class RouteDetector : public platform::RouteDetector,
                      public ControlledDetector,
                      public std::enable_shared_from_this<RouteDetector> {
 public:
  void setRouteDetectionEnabled(bool enabled) override;
  bool multipleRoutesDetected() const override;
  platform::Observation observeMultipleRoutesDetected(
      unsigned options, std::function<void(const std::shared_ptr<platform::RouteDetector>&)> handler) override;

  // The world's side: called after the number of devices changed, on the world's thread.
  void devicesChanged(bool hadRoutes, bool hasRoutes) override;

 private:
  std::atomic<bool> enabled_{false};
  Observers<platform::RouteDetector> observers_;
};

}  // namespace tvsender::standin
