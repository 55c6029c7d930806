/*
 * Journals the click first, so its entry precedes any that opening the list adds.
 */
#include "tvsender/standin/view.h"

#include "tvsender/standin/journal.h"
#include "tvsender/standin/world_access.h"

namespace tvsender::standin {

void RouteButton::performClick() {
  journal({{"call", "button.performClick"}});
  world().openRouteList();
}

}  // namespace tvsender::standin
