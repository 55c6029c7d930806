/*
 * Answers window requests without drawing anything: the frame, delegate and content view are kept
 * in memory, and settings such as level or opacity go only to the journal. setFrame and center
 * change the frame that frame() reads back. Nothing here takes a lock, so calls have to come from
 * one thread.
 */
#include "tvsender/standin/window.h"

#include "tvsender/platform/route_picker.h"
#include "tvsender/standin/journal.h"

namespace tvsender::standin {

void Window::setReleasedWhenClosed(bool released) {
  journal({{"call", "window.setReleasedWhenClosed"}, {"value", released}});
}

void Window::setDelegate(std::weak_ptr<platform::WindowDelegate> delegate) {
  delegate_ = std::move(delegate);
  // Reads the member because the parameter has been moved from; an empty or already destroyed
  // delegate is journaled as false.
  journal({{"call", "window.setDelegate"}, {"set", !delegate_.expired()}});
}

void Window::setOpaque(bool opaque) { journal({{"call", "window.setOpaque"}, {"value", opaque}}); }

void Window::setBackgroundColor(platform::Color color) {
  journal({{"call", "window.setBackgroundColor"}, {"color", colorName(color)}});
}

void Window::setHasShadow(bool shadow) { journal({{"call", "window.setHasShadow"}, {"value", shadow}}); }

void Window::setAppearance(platform::Appearance) {
  journal({{"call", "window.setAppearance"}, {"name", "NSAppearanceNameDarkAqua"}});
}

void Window::setContentView(std::shared_ptr<platform::View> view) {
  content_ = std::move(view);
  bool picker = std::dynamic_pointer_cast<platform::RoutePickerView>(content_) != nullptr;
  journal({{"call", "window.setContentView"}, {"view", picker ? "routePicker" : "view"}});
}

void Window::setLevel(int level) { journal({{"call", "window.setLevel"}, {"value", level}}); }

void Window::setCollectionBehavior(unsigned behavior) {
  journal({{"call", "window.setCollectionBehavior"}, {"value", behavior}});
}

void Window::orderFrontRegardless() { journal({{"call", "window.orderFrontRegardless"}}); }

void Window::center() {
  const auto& screens = world().screens();
  if (!screens.empty()) {
    const platform::Rect& s = screens.front();
    // On a 1440 by 900 screen at 0,0 a 400 by 300 window lands at 520,300. With no screens the
    // frame stays as it was and is still journaled.
    frame_.x = s.x + (s.width - frame_.width) / 2;
    frame_.y = s.y + (s.height - frame_.height) / 2;
  }
  Json entry{{"call", "window.center"}};
  entry["frame"] = toJson(frame_);
  journal(entry);
}

void Window::setFrame(platform::Rect frame, bool display) {
  frame_ = frame;
  Json entry{{"call", "window.setFrame"}};
  entry["frame"] = toJson(frame);
  entry["display"] = display;
  journal(entry);
}

void Window::close() {
  if (closed_) return;
  // Set before the delegate is told, so a delegate that calls close() from windowWillClose returns
  // at the check above instead of recursing.
  closed_ = true;
  journal({{"event", "window.closed"}});
  if (auto delegate = delegate_.lock()) delegate->windowWillClose();
}

}  // namespace tvsender::standin
