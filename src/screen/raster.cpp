/*
 * Turns a screen record into 32-bit ARGB pixels in the caller's buffer, one function for the
 * palette-indexed graphics pixels and one for character cells drawn with the 8x16 font.
 */
#include "screen/raster.hpp"

#include <array>

#include "screen/font.hpp"

namespace vespera {

void graphics_to_argb(const ScreenState& s, std::uint32_t* out, int pitch) {
  std::array<std::uint32_t, 256> lut{};
  for (std::size_t i = 0; i < 256; ++i) lut[i] = to_argb(s.palette[i]);
  for (int y = 0; y < screen_height; ++y) {
    const std::uint8_t* src = &s.pixels[static_cast<std::size_t>(y * screen_width)];
    std::uint32_t* row = out + y * pitch;
    for (int x = 0; x < screen_width; ++x) row[x] = lut[src[x]];
  }
}

void text_to_argb(const ScreenState& s, std::uint32_t* out, int pitch) {
  const int glyph_w = text_raster_width / s.columns;
  for (int r = 1; r <= s.rows; ++r) {
    for (int c = 1; c <= s.columns; ++c) {
      const TextCell& cell = s.cell(r, c);
      const std::uint32_t fg = to_argb(standard_colors[cell.attribute & 0x0F]);
      // Bit 7 is masked off, so backgrounds come from the first eight colors.
      const std::uint32_t bg = to_argb(standard_colors[(cell.attribute >> 4) & 0x07]);
      for (int y = 0; y < text_cell_height; ++y) {
        const std::uint8_t bits = font_8x16[static_cast<std::size_t>(cell.character) * text_cell_height + y];
        std::uint32_t* row = out + ((r - 1) * text_cell_height + y) * pitch + (c - 1) * glyph_w;
        // At 80 columns each font bit covers one pixel; at 40 columns glyph_w is 16, so x 0 and 1
        // both test bit 7.
        for (int x = 0; x < glyph_w; ++x) row[x] = (bits & (0x80 >> (x * 8 / glyph_w))) != 0 ? fg : bg;
      }
    }
  }
}

}  // namespace vespera
