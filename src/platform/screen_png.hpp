#pragma once
// Screens as PNG images, for every program that saves one: the graphics mode as a
// 320x200 8-bit indexed image with the palette in force, the text modes as 640x400 RGB
// drawn with the 8x16 font.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "screen/screen.hpp"

namespace vespera {

// zlib's own default level (6), which every still is written with.
inline constexpr int default_png_level = -1;

// Writes the screen as a PNG to an open file; false when the file could not take it.
// Prints nothing: the caller reports.
bool encode_screen_png(std::FILE* file, const ScreenState& screen, int zlib_level = default_png_level);

// The same PNG into bytes (replacing what they held), at a zlib level from 0 to 9.
// Safe on several threads at once, each with its own screen and bytes.
bool encode_screen_png(std::vector<std::uint8_t>& bytes, const ScreenState& screen, int zlib_level = default_png_level);

// A true-colour picture (ARGB pixels, as the rasters draw them: rows of width, top row
// first) as an 8-bit RGB PNG.
bool encode_argb_png(std::FILE* file, int width, int height, const std::uint32_t* argb);
// The same PNG into bytes, as encode_screen_png's.
bool encode_argb_png(std::vector<std::uint8_t>& bytes, int width, int height, const std::uint32_t* argb,
                     int zlib_level);

}  // namespace vespera
