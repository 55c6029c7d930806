// Windows and the screen list.
//
// Promises: main thread only. Frames are in global screen coordinates with y growing
// upward; the first screen's frame starts at the global origin. windowWillClose reaches
// the window's delegate, on the main thread, whenever the window closes for any reason.
#pragma once

#include <memory>
#include <vector>

#include "tvsender/platform/view.h"

namespace tvsender::platform {

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

enum class Color { Clear };
enum class Appearance { DarkAqua };

// Window style mask, backing store and level values used by the caster.
constexpr unsigned kWindowStyleBorderless = 0;
constexpr int kBackingStoreBuffered = 2;
constexpr int kPopUpMenuWindowLevel = 101;
constexpr unsigned kCollectionCanJoinAllSpaces = 1;
constexpr unsigned kCollectionFullScreenAuxiliary = 256;

class WindowDelegate {
 public:
  virtual ~WindowDelegate() = default;
  virtual void windowWillClose() = 0;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual void setReleasedWhenClosed(bool released) = 0;
  // Held weakly: the window never keeps its delegate alive.
  virtual void setDelegate(std::weak_ptr<WindowDelegate> delegate) = 0;
  virtual void setOpaque(bool opaque) = 0;
  virtual void setBackgroundColor(Color color) = 0;
  virtual void setHasShadow(bool shadow) = 0;
  virtual void setAppearance(Appearance appearance) = 0;
  // The content view is resized with the window.
  virtual void setContentView(std::shared_ptr<View> view) = 0;
  virtual void setLevel(int level) = 0;
  virtual void setCollectionBehavior(unsigned behavior) = 0;
  // Brings the window to the front without activating the application.
  virtual void orderFrontRegardless() = 0;
  // Centres the window on the first screen (not on whichever screen the platform picks).
  virtual void center() = 0;
  virtual void setFrame(Rect frame, bool display) = 0;
  virtual Rect frame() const = 0;
};

}  // namespace tvsender::platform
