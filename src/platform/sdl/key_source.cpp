/*
 * Settles whether keys come from the window or from descriptor 0, prepares a terminal for the
 * latter, and polls for its bytes.
 */
#include "platform/sdl/key_source.hpp"

#include <cstdio>

#include "base/guard_main.hpp"
#include "platform/os_files.hpp"
#include "platform/sdl/process_start.hpp"

namespace vespera {

bool keys_from_window(KeySource keys) {
  switch (keys) {
    case KeySource::window: return true;
    case KeySource::standard_input: return false;
    case KeySource::automatic: break;
  }
  return is_terminal(0);
}

void begin_reading_keys(KeySource keys) {
  if (keys == KeySource::automatic && !is_terminal(0)) {
    report(player_program,
           "standard input is not a terminal, so the show reads its keys from there, not from the window, "
           "and ends at the end of the input (--keys window reads the window)");
  }
  // The automatic choice needs no such change: it reads standard input only when that is not a
  // terminal.
  if (keys == KeySource::standard_input) read_terminal_by_keys();
}

InputByte wait_for_input_byte(const std::function<void()>& while_silent) {
  for (;;) {
    const InputByte input = poll_input_byte(5);
    // The end of the input and a failure leave the loop too, so the caller must check the status.
    if (input.status != InputByte::Status::silent) return input;
    while_silent();
  }
}

}  // namespace vespera
