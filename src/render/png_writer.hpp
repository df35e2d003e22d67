#pragma once
// Screens as PNG files, through the one encoder of screens.
#include "render/failure.hpp"
#include "render/output_file.hpp"
#include "screen/screen.hpp"

namespace vespera {

// Writes the screen to an open file: the fault, else nothing.
Failure write_png(const ScreenState& screen, OutputFile& out);

}  // namespace vespera
