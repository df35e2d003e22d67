#pragma once
// Screens as PNG files: the graphics mode as a 320x200 8-bit indexed image with the
// palette in force, the text modes as 640x400 RGB drawn with the 8x16 font.
#include <string>

#include "screen/screen.hpp"

namespace vespera {

// The reason on failure, else empty. The file is written whole or not at all.
std::string write_screen_png(const ScreenState& screen, const std::string& path);

}  // namespace vespera
