// The route detector on AVRouteDetector.
//
// Its header promises change notices for multipleRoutesDetected only through
// AVRouteDetectorMultipleRoutesDetectedDidChangeNotification, not through key-value
// observing, which it may or may not also send. The observation listens to both, so a
// change is seen whichever arrives, and a ChangeFilter reports a change only when the
// value differs from the one last reported: one change gives the host one "routes" line,
// not two. The notification is taken from any sender, since which object it names is not stated;
// there is one detector per process.
#import <AVFoundation/AVFoundation.h>

#include "tvsender/platform/change_filter.h"
#include "tvsender/platform/macos/objects_macos.h"
#include "tvsender/platform/macos/observation_macos.h"

namespace tvsender::macos {
namespace {

using platform::Observation;

class RouteToken : public platform::ObservationToken {
 public:
  RouteToken(std::shared_ptr<platform::ChangeFilter> filter, Observation keyValue, id<NSObject> notification)
      : filter_(std::move(filter)), keyValue_(std::move(keyValue)), notification_(notification) {}
  ~RouteToken() override {
    filter_->stop();
    [[NSNotificationCenter defaultCenter] removeObserver:notification_];
  }

 private:
  std::shared_ptr<platform::ChangeFilter> filter_;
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
    AVRouteDetector* detector = detector_;
    auto filter = std::make_shared<platform::ChangeFilter>(
        [detector] { return detector.multipleRoutesDetected == YES; },
        [handler, self = shared_from_this()] { handler(self); });
    // The initial report is made here, not by key-value observing, so that it does not
    // depend on the property being observable.
    Observation keyValue = platform::observeKeyPath(detector_, @"multipleRoutesDetected",
                                                    options & ~unsigned{platform::kObserveInitial}, ^{
                                                      filter->changed();
                                                    });
    id<NSObject> notification = [[NSNotificationCenter defaultCenter]
        addObserverForName:AVRouteDetectorMultipleRoutesDetectedDidChangeNotification
                    object:nil
                     queue:nil
                usingBlock:^(NSNotification*) {
                  filter->changed();
                }];
    if (options & platform::kObserveInitial) filter->initial();
    return std::make_unique<RouteToken>(filter, std::move(keyValue), notification);
  }

 private:
  AVRouteDetector* detector_;
};

}  // namespace

std::shared_ptr<platform::RouteDetector> makeRouteDetector() { return std::make_shared<MacRouteDetector>(); }

}  // namespace tvsender::macos
