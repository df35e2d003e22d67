#pragma once
// The text screen as terminal text: what stays on the console after the program.
#include <string>

#include "screen/screen.hpp"

namespace vespera {

// The rows of a text screen down to the cursor's row, CP437 translated to UTF-8, one
// line each with trailing blanks trimmed. With ansi_colors, attributes other than light
// grey on black become ANSI color sequences. A graphics screen gives no text.
std::string text_screen_utf8(const ScreenState& screen, bool ansi_colors);

}  // namespace vespera
