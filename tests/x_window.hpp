#pragma once
// Doing to a window what a desktop does: resizing, minimising and restoring it, and
// reading back its pixels. The test server has no window manager, so minimising is
// what one does for it: the iconify request, then the window unmapped.
// First: Xlib's macros (None, Bool) would break Google Test's headers.
#include "xvfb.hpp"
// Then Xlib.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/viewport.hpp"
#include "png_read.hpp"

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
  // The title as window managers read it (_NET_WM_NAME, UTF-8).
  std::string title() {
    std::string title;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window_, XInternAtom(display_, "_NET_WM_NAME", False), 0, 256, False,
                           XInternAtom(display_, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
      title.assign(reinterpret_cast<const char*>(data), count);
      XFree(data);
    }
    return title;
  }

  struct Size {
    int width = 0, height = 0;
  };
  Size size() {
    XWindowAttributes a{};
    if (XGetWindowAttributes(display_, window_, &a) == 0) return {};
    return {a.width, a.height};
  }

  // Where it is on the screen.
  struct Place {
    int x = 0, y = 0;
  };
  Place place() {
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    return {x, y};
  }

  // Whether the mouse pointer, moved to this place on the screen, shows any pixel there.
  bool pointer_visible_at(int x, int y) {
    XWarpPointer(display_, 0, DefaultRootWindow(display_), 0, 0, 0, 0, x, y);
    XSync(display_, False);
    return pointer_visible();
  }
  // Whether the mouse pointer shows any pixel where it is now, not moving it.
  bool pointer_visible() {
    XFixesCursorImage* cursor = XFixesGetCursorImage(display_);
    if (cursor == nullptr) return true;
    bool seen = false;
    for (int i = 0; i < cursor->width * cursor->height; ++i) seen = seen || (cursor->pixels[i] >> 24) != 0;
    XFree(cursor);
    return seen;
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

// How a window's picture compares with a still of the 320x200 screen (an indexed PNG as
// the renderer writes it), each screen pixel read at its centre in the 4:3 picture.
struct PictureMatch {
  int compared = 0, colored = 0, differing = 0;
};

// Rows from skip_from up to skip_to are left out (a caption that changes there).
inline PictureMatch compare_with_still(XWindow& window, const PngImage& still, int skip_from, int skip_to) {
  PictureMatch m;
  const XWindow::Size size = window.size();
  const std::vector<std::uint32_t> shown = window.pixels(size);
  if (shown.empty() || still.palette.size() != 256 || still.width <= 0) return m;
  const Rect dest = fit_4_3(size.width, size.height);
  for (int y = 0; y < still.height; ++y) {
    if (y >= skip_from && y < skip_to) continue;
    for (int x = 0; x < still.width; ++x) {
      const png_color c = still.palette[still.data[static_cast<std::size_t>(y) * static_cast<std::size_t>(still.width) +
                                                   static_cast<std::size_t>(x)]];
      const std::uint32_t expected = static_cast<std::uint32_t>(c.red) << 16 |
                                     static_cast<std::uint32_t>(c.green) << 8 | static_cast<std::uint32_t>(c.blue);
      const int wx = dest.x + (2 * x + 1) * dest.w / (2 * still.width);
      const int wy = dest.y + (2 * y + 1) * dest.h / (2 * still.height);
      ++m.compared;
      m.colored += expected != 0 ? 1 : 0;
      m.differing +=
          shown[static_cast<std::size_t>(wy) * static_cast<std::size_t>(size.width) + static_cast<std::size_t>(wx)] !=
                  expected
              ? 1
              : 0;
    }
  }
  return m;
}

}  // namespace vespera::test
