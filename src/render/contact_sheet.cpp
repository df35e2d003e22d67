#include "render/contact_sheet.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/screen_png.hpp"
#include "screen/font.hpp"
#include "screen/raster.hpp"

namespace vespera {

using Layout = ContactSheetLayout;

ContactSheet::ContactSheet(int most_cells)
    : most_cells_(most_cells),
      argb_(static_cast<std::size_t>(Layout::sheet_width) * static_cast<std::size_t>(Layout::sheet_height(most_cells)),
            Layout::background) {}

void ContactSheet::add(const char* scene, double seconds, const ScreenState& screen) {
  if (cells_ == most_cells_) return;
  const int i = cells_++;
  const bool graphics = screen.mode == Mode::graphics;
  const int width = graphics ? screen_width : text_raster_width;
  const int height = graphics ? screen_height : text_raster_height;
  const int x = Layout::cell_x(i) + (Layout::cell_width - width) / 2;
  const int y = Layout::cell_y(i) + (Layout::cell_height - height) / 2;
  std::uint32_t* corner = &argb_[static_cast<std::size_t>(y) * Layout::sheet_width + static_cast<std::size_t>(x)];
  if (graphics) {
    graphics_to_argb(screen, corner, Layout::sheet_width);
  } else {
    text_to_argb(screen, corner, Layout::sheet_width);
  }
  char label[64];
  std::snprintf(label, sizeof label, "%s %.2f s", scene, seconds);
  draw_label(Layout::cell_x(i), Layout::label_y(i), label);
}

void ContactSheet::draw_label(int x, int y, const char* text) {
  constexpr int s = Layout::glyph_scale;
  const int length = std::min(static_cast<int>(std::strlen(text)), Layout::cell_width / (8 * s));
  x += (Layout::cell_width - length * 8 * s) / 2;
  for (int c = 0; c < length; ++c) {
    const std::uint8_t* glyph = &font_8x8[static_cast<std::size_t>(static_cast<std::uint8_t>(text[c])) * 8];
    for (int py = 0; py < 8 * s; ++py) {
      std::uint32_t* row = &argb_[static_cast<std::size_t>(y + py) * Layout::sheet_width];
      for (int px = 0; px < 8 * s; ++px) {
        if ((glyph[py / s] & (0x80 >> (px / s))) != 0) row[x + c * 8 * s + px] = Layout::label_color;
      }
    }
  }
}

Failure ContactSheet::write(const OutputTarget& target) const {
  OutputFile out(target);
  if (Failure f = out.open()) return f;
  errno = 0;
  if (!encode_argb_png(out.stream(), Layout::sheet_width, Layout::sheet_height(cells_), argb_.data()))
    return out.fault();
  return out.finish();
}

}  // namespace vespera
