// The AirPlay route picker on AVRoutePickerView. Its button lies somewhere in its own view
// tree, which subviews() hands out as it stands.
#import <AVKit/AVKit.h>

#include "tvsender/platform/macos/objects_macos.h"

namespace tvsender::macos {
namespace {

class MacRoutePicker : public platform::RoutePickerView, public NativeView {
 public:
  explicit MacRoutePicker(platform::Rect frame)
      : picker_([[AVRoutePickerView alloc] initWithFrame:NSMakeRect(frame.x, frame.y, frame.width, frame.height)]) {}

  std::vector<std::shared_ptr<platform::View>> subviews() const override { return subviewsOf(picker_); }
  NSView* nsView() const override { return picker_; }

  void setPlayer(std::shared_ptr<platform::Player> player) override {
    picker_.player = player ? avPlayerOf(*player) : nil;
  }
  void setRoutePickerButtonBordered(bool bordered) override { picker_.routePickerButtonBordered = bordered ? YES : NO; }
  void setRoutePickerButtonColor(platform::Color color, platform::ButtonState state) override {
    [picker_ setRoutePickerButtonColor:nsColor(color) forState:static_cast<AVRoutePickerViewButtonState>(state)];
  }

 private:
  AVRoutePickerView* picker_;
};

}  // namespace

std::shared_ptr<platform::RoutePickerView> makeRoutePicker(platform::Rect frame) {
  return std::make_shared<MacRoutePicker>(frame);
}

}  // namespace tvsender::macos
