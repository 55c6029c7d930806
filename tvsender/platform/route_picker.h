// The AirPlay route picker view: a view whose tree holds the route button. Clicking that
// button opens the platform's route list, where the user picks a device for the player.
//
// Promises: main thread only.
#pragma once

#include <memory>

#include "tvsender/platform/player.h"
#include "tvsender/platform/view.h"
#include "tvsender/platform/window.h"

namespace tvsender::platform {

enum class ButtonState { Normal = 0, Active = 2 };

class RoutePickerView : public View {
 public:
  virtual void setPlayer(std::shared_ptr<Player> player) = 0;
  virtual void setRoutePickerButtonBordered(bool bordered) = 0;
  virtual void setRoutePickerButtonColor(Color color, ButtonState state) = 0;
};

}  // namespace tvsender::platform
