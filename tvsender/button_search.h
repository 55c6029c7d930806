// Finds the route button inside the route picker: the first button of a depth-first
// search in view order, the view itself included.
#pragma once

#include <memory>

#include "tvsender/platform/view.h"

namespace tvsender {

std::shared_ptr<platform::Button> findButton(const std::shared_ptr<platform::View>& view);

}  // namespace tvsender
