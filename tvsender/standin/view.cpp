#include "tvsender/standin/view.h"

#include "tvsender/platform/event_loop_uv.h"
#include "tvsender/standin/journal.h"
#include "tvsender/standin/world_access.h"

namespace tvsender::standin {

void RouteButton::performClick() {
  // Journalled when the click happens: the route list is open from then on.
  platform::EventLoop::instance().post([] {
    journal({{"call", "button.performClick"}});
    world().openRouteList();
  });
}

}  // namespace tvsender::standin
