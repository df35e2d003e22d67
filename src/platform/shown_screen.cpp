/*
 * Compares the screen with the copy of what was last shown and brings that copy up to date in the
 * same pass. Each changed row gives a span from its first to its last difference, and Area::add
 * grows one rectangle over them all. Since the copy already counts as shown on return, a caller
 * that fails to draw the area needs forget(), or the change stays unseen.
 */
#include "platform/shown_screen.hpp"

#include <algorithm>
#include <cstring>

#include "screen/raster.hpp"

namespace vespera {
void Area::add(const Area& a) {
  if (a.empty()) return;
  const auto rect = [](const Area& b) {
    return b.empty() ? Rect{} : Rect{b.first_x, b.first_y, b.last_x - b.first_x + 1, b.last_y - b.first_y + 1};
  };
  // Inclusive bounds become widths and back: x 0-7 joined with 16-23 gives x 0, w 24, so last_x is
  // 23.
  const Rect both = bounding(rect(*this), rect(a));
  *this = {both.x, both.y, both.x + both.w - 1, both.y + both.h - 1};
}

Area ShownScreen::take_changes(const ScreenState& s) {
  const bool graphics = s.mode == Mode::graphics;
  const Area all = Area::whole(raster_width(s), raster_height(s));
  // pixels_ and palette_ go stale in text mode, as cells_ does in graphics; the mode test forces a
  // full copy before they are compared again.
  const bool everything =
      !shown_ || s.mode != mode_ || s.columns != columns_ || s.rows != rows_ || (graphics && s.palette != palette_);
  shown_ = true;
  mode_ = s.mode;
  columns_ = s.columns;
  rows_ = s.rows;
  if (graphics) {
    palette_ = s.palette;
    if (everything) {
      pixels_ = s.pixels;
      return all;
    }
    if (std::memcmp(pixels_.data(), s.pixels.data(), pixels_.size()) == 0) return {};
    Area changed{};
    for (int y = 0; y < screen_height; ++y) {
      const std::size_t at = static_cast<std::size_t>(y) * screen_width;
      std::uint8_t* shown = &pixels_[at];
      const std::uint8_t* now = &s.pixels[at];
      // The scans below have no bound of their own: they rely on this row having a difference.
      if (std::memcmp(shown, now, screen_width) == 0) continue;
      // The row's first and last differing pixels.
      int first = 0, last = screen_width - 1;
      while (shown[first] == now[first]) ++first;
      while (shown[last] == now[last]) --last;
      std::memcpy(shown + first, now + first, static_cast<std::size_t>(last - first + 1));
      changed.add({first, y, last, y});
    }
    return changed;
  }
  if (everything) {
    cells_ = s.cells;
    return all;
  }
  Area changed{};
  const int columns = s.columns;
  const int glyph_width = text_raster_width / columns;
  for (int r = 0; r < s.rows; ++r) {
    const TextCell* now = &s.cells[static_cast<std::size_t>(r * columns)];
    TextCell* shown = &cells_[static_cast<std::size_t>(r * columns)];
    int first = 0, last = columns - 1;
    while (first < columns && shown[first] == now[first]) ++first;
    if (first == columns) continue;
    while (shown[last] == now[last]) --last;
    std::copy(now + first, now + last + 1, shown + first);
    // At 80 columns a glyph is 8 pixels wide, so changes in columns 2 to 4 cover x 16 to 39.
    changed.add(
        {first * glyph_width, r * text_cell_height, (last + 1) * glyph_width - 1, (r + 1) * text_cell_height - 1});
  }
  return changed;
}

}  // namespace vespera
