/*
 * A recursive walk that returns the first button it meets without looking inside it; a null view
 * gives null.
 */
#include "tvsender/button_search.h"

namespace tvsender {

std::shared_ptr<platform::Button> findButton(const std::shared_ptr<platform::View>& view) {
  if (!view) return nullptr;
  if (auto button = std::dynamic_pointer_cast<platform::Button>(view)) return button;
  for (const auto& child : view->subviews()) {
    if (auto found = findButton(child)) return found;
  }
  return nullptr;
}

}  // namespace tvsender
