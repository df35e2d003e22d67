#pragma once
// The terminal the window's program was started from: its colors, its keys on standard
// input, the final text on standard output.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "screen/screen.hpp"

namespace vespera {

// ANSI colors on a terminal that shows them, unless the viewer asked for none: NO_COLOR
// set and not empty, or TERM=dumb, says none. The environment's values, nullptr for unset.
// (POSIX: terminal_console.cpp; Windows: terminal_console_windows.cpp.)
inline bool colors_wanted(const char* no_color, const char* term, bool output_is_terminal) {
  if (no_color != nullptr && no_color[0] != '\0') return false;
  if (term != nullptr && std::string_view(term) == "dumb") return false;
  return output_is_terminal;
}
// The same for this process's environment and standard output.
bool colors_wanted_here();

// A byte of standard input, waiting at most timeout_ms for it.
struct InputByte {
  enum class Status : std::uint8_t { byte, silent, ended, failed } status = Status::silent;
  std::uint8_t byte = 0;
  int error = 0;  // errno of a failed read
};
InputByte poll_input_byte(int timeout_ms);

// The final screen as text on standard output; false when it could not all be written
// (errno says why).
bool write_final_text(const ScreenState& screen);

}  // namespace vespera
