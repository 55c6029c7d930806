// The route detector on AVRouteDetector.
//
// Its header promises change notices for multipleRoutesDetected only through
// AVRouteDetectorMultipleRoutesDetectedDidChangeNotification, not through key-value
// observing, which it may or may not also send. The observation listens to both, so a
// change is seen whichever arrives, and reports a change only when the value differs from
// the one it last reported: one change then gives the host one "routes" line, not two.
// The notification is taken from any sender, since which object it names is not stated;
// there is one detector per process.
#import <AVFoundation/AVFoundation.h>

#include <mutex>
#include <optional>

#include "tvsender/platform/macos/objects_macos.h"
#include "tvsender/platform/macos/observation_macos.h"

namespace tvsender::macos {
namespace {

using platform::Observation;

// What one observation shares between its two sources of change notices.
struct RouteReports {
  std::mutex mu;
  bool active = true;               // guarded by mu
  std::optional<bool> lastReported;  // guarded by mu
  AVRouteDetector* detector;
  std::function<void()> report;

  // Reports the current value unless it is the one last reported (or `force`).
  void changed(bool force) {
    std::lock_guard<std::mutex> lock(mu);
    if (!active) return;
    bool value = detector.multipleRoutesDetected;
    if (!force && lastReported == value) return;
    lastReported = value;
    // Under the lock, so that two notices for one change cannot both pass the test above.
    report();
  }
};

class RouteToken : public platform::ObservationToken {
 public:
  RouteToken(std::shared_ptr<RouteReports> reports, Observation keyValue, id<NSObject> notification)
      : reports_(std::move(reports)), keyValue_(std::move(keyValue)), notification_(notification) {}
  ~RouteToken() override {
    {
      std::lock_guard<std::mutex> lock(reports_->mu);
      reports_->active = false;
    }
    [[NSNotificationCenter defaultCenter] removeObserver:notification_];
  }

 private:
  std::shared_ptr<RouteReports> reports_;
  Observation keyValue_;
  id<NSObject> notification_;
};

class MacRouteDetector : public platform::RouteDetector, public std::enable_shared_from_this<MacRouteDetector> {
 public:
  MacRouteDetector() : detector_([[AVRouteDetector alloc] init]) {}

  void setRouteDetectionEnabled(bool enabled) override { detector_.routeDetectionEnabled = enabled ? YES : NO; }
  bool multipleRoutesDetected() const override { return detector_.multipleRoutesDetected; }

  Observation observeMultipleRoutesDetected(
      unsigned options, std::function<void(const std::shared_ptr<platform::RouteDetector>&)> handler) override {
    auto reports = std::make_shared<RouteReports>();
    reports->detector = detector_;
    reports->report = [handler, self = shared_from_this()] { handler(self); };
    // The initial report is made here, not by key-value observing, so that it does not
    // depend on the property being observable.
    Observation keyValue = platform::observeKeyPath(detector_, @"multipleRoutesDetected",
                                                    options & ~unsigned{platform::kObserveInitial}, ^{
                                                      reports->changed(false);
                                                    });
    id<NSObject> notification = [[NSNotificationCenter defaultCenter]
        addObserverForName:AVRouteDetectorMultipleRoutesDetectedDidChangeNotification
                    object:nil
                     queue:nil
                usingBlock:^(NSNotification*) {
                  reports->changed(false);
                }];
    if (options & platform::kObserveInitial) reports->changed(true);
    return std::make_unique<RouteToken>(reports, std::move(keyValue), notification);
  }

 private:
  AVRouteDetector* detector_;
};

}  // namespace

std::shared_ptr<platform::RouteDetector> makeRouteDetector() { return std::make_shared<MacRouteDetector>(); }

}  // namespace tvsender::macos
