#pragma once
// Screens as PNG images, for every program that saves one: the graphics mode as a
// 320x200 8-bit indexed image with the palette in force, the text modes as 640x400 RGB
// drawn with the 8x16 font.
#include <cstdint>
#include <cstdio>

#include "screen/screen.hpp"

namespace vespera {

// Writes the screen as a PNG to an open file; false when the file could not take it.
// Prints nothing: the caller reports.
bool encode_screen_png(std::FILE* file, const ScreenState& screen);

// Writes width x height xRGB pixels (a scaled picture) as an RGB PNG; false as above.
bool encode_xrgb_png(std::FILE* file, const std::uint32_t* pixels, int width, int height);

}  // namespace vespera
