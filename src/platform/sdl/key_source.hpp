#pragma once
// Where the show's keys come from (--keys): the window, or standard input, as the PC's
// program read them from a redirected standard input.
#include "platform/player_settings.hpp"

namespace vespera {

// Does the show read its keys from the window? With --keys auto, when standard input is
// a terminal.
bool keys_from_window(KeySource keys);

// As the window opens: with --keys auto and standard input no terminal, the viewer is
// told once, on standard error, why the window's keys do nothing; with --keys stdin the
// terminal hands over each key at once.
void begin_reading_keys(KeySource keys);

}  // namespace vespera
