// The route detector: tells whether more than one playback route (this machine plus at
// least one AirPlay device) is available.
//
// Promises: detection runs only once enabled; changes of multipleRoutesDetected are
// notified on a background thread. Any thread may call.
#pragma once

#include <functional>
#include <memory>

#include "tvsender/platform/observation.h"

namespace tvsender::platform {

class RouteDetector {
 public:
  virtual ~RouteDetector() = default;
  virtual void setRouteDetectionEnabled(bool enabled) = 0;
  virtual bool multipleRoutesDetected() const = 0;
  virtual Observation observeMultipleRoutesDetected(
      unsigned options, std::function<void(const std::shared_ptr<RouteDetector>&)> handler) = 0;
};

}  // namespace tvsender::platform
