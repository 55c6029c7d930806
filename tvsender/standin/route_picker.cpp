/*
 * Builds the picker's small view tree and journals its settings. The button is reached by walking
 * subviews() twice: picker to container, container to button.
 */
#include "tvsender/standin/route_picker.h"

#include "tvsender/standin/journal.h"
#include "tvsender/standin/view.h"

namespace tvsender::standin {

RoutePicker::RoutePicker(platform::Rect) {
  box_ = std::make_shared<ContainerView>(std::vector<std::shared_ptr<platform::View>>{std::make_shared<RouteButton>()});
}

void RoutePicker::setPlayer(std::shared_ptr<platform::Player> player) {
  player_ = std::move(player);
  // Tests player_ because the parameter has been moved from. Only whether a player is set is
  // recorded.
  journal({{"call", "picker.setPlayer"}, {"player", player_ != nullptr}});
}

void RoutePicker::setRoutePickerButtonBordered(bool bordered) {
  journal({{"call", "picker.setRoutePickerButtonBordered"}, {"value", bordered}});
}

void RoutePicker::setRoutePickerButtonColor(platform::Color color, platform::ButtonState state) {
  journal({{"call", "picker.setRoutePickerButtonColor"}, {"color", colorName(color)},
           {"state", static_cast<int>(state)}});
}

}  // namespace tvsender::standin
