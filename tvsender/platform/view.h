// The view tree: views with ordered subviews, and buttons that can be clicked.
//
// Promises: main thread only. A view is a button when it (or its class) derives from
// Button, so `std::dynamic_pointer_cast<Button>` answers "is it a button".
#pragma once

#include <memory>
#include <vector>

namespace tvsender::platform {

class View {
 public:
  virtual ~View() = default;
  virtual std::vector<std::shared_ptr<View>> subviews() const = 0;
};

class Button : public View {
 public:
  // Acts as if the user clicked the button (performClick: with no sender), later: it
  // returns at once, and the click is made from the main run loop in its common modes,
  // never inside the caller's main-queue work, since a click may open a list tracked in a
  // nested loop (application.h). A click the button cannot take is dropped silently.
  virtual void performClick() = 0;
};

}  // namespace tvsender::platform
