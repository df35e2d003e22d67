#pragma once
// Where the show's keys come from (--keys): the window, or standard input, as the PC's
// program read them from a redirected standard input.
#include <functional>

#include "platform/player_settings.hpp"
#include "platform/sdl/terminal_console.hpp"

namespace vespera {

// Does the show read its keys from the window? With --keys auto, when standard input is
// a terminal.
bool keys_from_window(KeySource keys);

// As the window opens: with --keys auto and standard input no terminal, the viewer is
// told once, on standard error, why the window's keys do nothing; with --keys stdin the
// terminal hands over each key at once.
void begin_reading_keys(KeySource keys);

// The next byte of standard input, its end or its failure; while_silent runs between
// the short waits for it (the window must live on while nothing comes).
InputByte wait_for_input_byte(const std::function<void()>& while_silent);

}  // namespace vespera
