#pragma once
// The terminal the window's program was started from: its colors, its keys on standard
// input, the final text on standard output.
#include <cstdint>
#include <optional>
#include <string>

#include "screen/screen.hpp"

namespace vespera {

// ANSI colors on a terminal that shows them, unless the viewer asked for none: NO_COLOR
// set and not empty, or TERM=dumb, says none. The environment's values, nullptr for unset.
bool colors_wanted(const char* no_color, const char* term, bool output_is_terminal);
// The same for this process's environment and standard output.
bool colors_wanted_here();

// A byte of standard input, waiting at most timeout_ms for it.
struct InputByte {
  enum class Status : std::uint8_t { byte, silent, ended } status = Status::silent;
  std::uint8_t byte = 0;
};
InputByte poll_input_byte(int timeout_ms);

// The final screen as text on standard output; false when it could not all be written
// (errno says why).
bool write_final_text(const ScreenState& screen);

}  // namespace vespera
