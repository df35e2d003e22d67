#include "platform/shown_screen.hpp"

#include <algorithm>
#include <cstring>

#include "screen/raster.hpp"

namespace vespera {
namespace {

constexpr int text_cell_height = text_raster_height / text_rows;  // the 8x16 font

}  // namespace

int raster_width(const ScreenState& screen) { return screen.mode == Mode::graphics ? screen_width : text_raster_width; }
int raster_height(const ScreenState& screen) {
  return screen.mode == Mode::graphics ? screen_height : text_raster_height;
}

RowSpan ShownScreen::take_changes(const ScreenState& s) {
  const bool graphics = s.mode == Mode::graphics;
  const RowSpan all{0, raster_height(s) - 1};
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
    RowSpan changed{};
    for (int y = 0; y < screen_height; ++y) {
      const std::size_t at = static_cast<std::size_t>(y) * screen_width;
      if (std::memcmp(&pixels_[at], &s.pixels[at], screen_width) == 0) continue;
      std::memcpy(&pixels_[at], &s.pixels[at], screen_width);
      if (changed.empty()) changed.first = y;
      changed.last = y;
    }
    return changed;
  }
  if (everything) {
    cells_ = s.cells;
    return all;
  }
  RowSpan changed{};
  const std::size_t row_cells = s.columns;
  for (int r = 0; r < s.rows; ++r) {
    const std::size_t at = static_cast<std::size_t>(r) * row_cells;
    if (std::equal(&s.cells[at], &s.cells[at] + row_cells, &cells_[at])) continue;
    std::copy(&s.cells[at], &s.cells[at] + row_cells, &cells_[at]);
    if (changed.empty()) changed.first = r * text_cell_height;
    changed.last = (r + 1) * text_cell_height - 1;
  }
  return changed;
}

}  // namespace vespera
