// The stand-in's views: a plain container and the route button, whose click journals and
// opens the world's route list. As the interface promises, the click happens later, from
// the main loop, not inside the caller's work.
#pragma once

#include <memory>
#include <vector>

#include "tvsender/platform/view.h"

namespace tvsender::standin {

// A plain container view.
class ContainerView : public platform::View {
 public:
  explicit ContainerView(std::vector<std::shared_ptr<platform::View>> children) : children_(std::move(children)) {}
  std::vector<std::shared_ptr<platform::View>> subviews() const override { return children_; }

 private:
  std::vector<std::shared_ptr<platform::View>> children_;
};

// The route button: a click, made in a later turn of the main loop, opens the route list.
class RouteButton : public platform::Button {
 public:
  std::vector<std::shared_ptr<platform::View>> subviews() const override { return {}; }
  void performClick() override;
};

}  // namespace tvsender::standin
