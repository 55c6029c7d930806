// The route detector: tells whether more than one playback route (this machine plus at
// least one AirPlay device) is available.
//
// Promises: detection runs only once enabled; each change of multipleRoutesDetected is
// notified once, on whichever thread the platform announces it (a background thread in the
// stand-in; AVFoundation does not say). Any thread may call.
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
