#pragma once
// Doing to a window what a desktop does: resizing, minimising and restoring it, and
// reading back its pixels. The test server has no window manager, so minimising is
// what one does for it: the iconify request, then the window unmapped.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <string>
#include <vector>

#include "xvfb.hpp"

namespace vespera::test {

class XWindow {
 public:
  XWindow(const XServer& x, const std::string& window_id) : display_(XOpenDisplay(x.display().c_str())) {
    if (display_ != nullptr && !window_id.empty()) window_ = std::stoul(window_id);
  }
  ~XWindow() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  XWindow(const XWindow&) = delete;
  XWindow& operator=(const XWindow&) = delete;
  bool ok() const { return display_ != nullptr && window_ != 0; }

  void resize(int width, int height) {
    XResizeWindow(display_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display_, False);
  }
  void minimise() {
    XIconifyWindow(display_, window_, DefaultScreen(display_));
    XUnmapWindow(display_, window_);
    XSync(display_, False);
  }
  void restore() {
    XMapRaised(display_, window_);
    XSync(display_, False);
  }

  struct Size {
    int width = 0, height = 0;
  };
  Size size() {
    XWindowAttributes a{};
    if (XGetWindowAttributes(display_, window_, &a) == 0) return {};
    return {a.width, a.height};
  }

  // The window's pixels as 0xRRGGBB, row by row; empty when it cannot be read.
  std::vector<std::uint32_t> pixels(const Size& size) {
    XImage* image = XGetImage(display_, window_, 0, 0, static_cast<unsigned>(size.width),
                              static_cast<unsigned>(size.height), AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    std::vector<std::uint32_t> out;
    out.reserve(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height));
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) out.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
    }
    XDestroyImage(image);
    return out;
  }

 private:
  ::Display* display_ = nullptr;
  Window window_ = 0;
};

}  // namespace vespera::test
