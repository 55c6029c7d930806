// The stand-in's window: records its frame and centres it exactly on the world's first
// screen; journals what the caster asks of it. The control channel can close it, which
// reaches its delegate on the main thread.
#pragma once

#include <memory>

#include "tvsender/platform/window.h"
#include "tvsender/standin/world_access.h"

namespace tvsender::standin {

class Window : public platform::Window, public ControlledWindow, public std::enable_shared_from_this<Window> {
 public:
  explicit Window(platform::Rect frame) : frame_(frame) {}
  void setReleasedWhenClosed(bool released) override;
  void setDelegate(std::weak_ptr<platform::WindowDelegate> delegate) override;
  void setOpaque(bool opaque) override;
  void setBackgroundColor(platform::Color color) override;
  void setHasShadow(bool shadow) override;
  void setAppearance(platform::Appearance appearance) override;
  void setContentView(std::shared_ptr<platform::View> view) override;
  void setLevel(int level) override;
  void setCollectionBehavior(unsigned behavior) override;
  void orderFrontRegardless() override;
  void center() override;
  void setFrame(platform::Rect frame, bool display) override;
  platform::Rect frame() const override { return frame_; }

  // The world's side, main thread: the window closes.
  void close() override;

 private:
  platform::Rect frame_;
  bool closed_ = false;
  std::weak_ptr<platform::WindowDelegate> delegate_;
  std::shared_ptr<platform::View> content_;
};

}  // namespace tvsender::standin
