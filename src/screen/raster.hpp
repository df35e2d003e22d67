#pragma once
// The screen as true-color pixels, as a VGA monitor shows it: the graphics mode
// through its palette, the text modes with the 8x16 font.
#include <cstdint>

#include "screen/screen.hpp"

namespace vespera {

// The text modes are drawn 640x400: 80 columns of 8-pixel glyphs, or 40 of 16, and
// 25 rows of the 8x16 font.
inline constexpr int text_raster_width = 640;
inline constexpr int text_raster_height = 400;
inline constexpr int text_cell_height = text_raster_height / text_rows;

// The raster a screen is drawn as: 320x200 in the graphics mode, 640x400 in the text modes.
constexpr int raster_width(const ScreenState& screen) {
  return screen.mode == Mode::graphics ? screen_width : text_raster_width;
}
constexpr int raster_height(const ScreenState& screen) {
  return screen.mode == Mode::graphics ? screen_height : text_raster_height;
}

// 6-bit VGA DAC value to 8 bits: round(v * 255 / 63).
constexpr std::uint8_t dac_to_8bit(std::uint8_t v) { return static_cast<std::uint8_t>((v * 255 + 31) / 63); }

constexpr std::uint32_t to_argb(const Rgb& c) {
  return 0xFF000000u | static_cast<std::uint32_t>(dac_to_8bit(c.r)) << 16 |
         static_cast<std::uint32_t>(dac_to_8bit(c.g)) << 8 | dac_to_8bit(c.b);
}

// 320x200 ARGB pixels, pitch in pixels.
void graphics_to_argb(const ScreenState& s, std::uint32_t* out, int pitch);

// 640x400 ARGB pixels, pitch in pixels; blinking attributes are shown steady.
void text_to_argb(const ScreenState& s, std::uint32_t* out, int pitch);

}  // namespace vespera
