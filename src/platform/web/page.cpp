#include "platform/web/page.hpp"

#include <algorithm>

namespace vespera {

void PageCanvas::convert(const ScreenState& s) {
  if (s.mode == Mode::graphics) {
    width_ = screen_width;
    height_ = screen_height;
    graphics_to_argb(s, pixels_.data(), width_);
  } else {
    width_ = text_raster_width;
    height_ = text_raster_height;
    text_to_argb(s, pixels_.data(), width_);
  }
  // A canvas takes its pixels as the bytes R, G, B, A: swap red and blue of each
  // little-endian ARGB word.
  std::for_each(pixels_.begin(), pixels_.begin() + width_ * height_,
                [](std::uint32_t& p) { p = (p & 0xFF00FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16; });
}

void PageCanvas::show(const ScreenState& s, bool force) {
  // What changed, as the window tells it; the page converts the whole picture all the same.
  if (shown_.take_changes(s).empty() && !force) return;
  convert(s);
  vespera_page_picture(rgba(), width_, height_);
}

}  // namespace vespera
