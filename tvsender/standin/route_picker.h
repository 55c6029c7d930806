// The stand-in's route picker: its tree is picker, container view, route button, as on
// the real platform. Journals what the caster asks of it.
#pragma once

#include <memory>
#include <vector>

#include "tvsender/platform/route_picker.h"

namespace tvsender::standin {

class RoutePicker : public platform::RoutePickerView {
 public:
  explicit RoutePicker(platform::Rect frame);
  std::vector<std::shared_ptr<platform::View>> subviews() const override { return {box_}; }
  void setPlayer(std::shared_ptr<platform::Player> player) override;
  void setRoutePickerButtonBordered(bool bordered) override;
  void setRoutePickerButtonColor(platform::Color color, platform::ButtonState state) override;

 private:
  // The button sits one level down, inside a container, as on the real platform.
  std::shared_ptr<platform::View> box_;
  std::shared_ptr<platform::Player> player_;
};

}  // namespace tvsender::standin
