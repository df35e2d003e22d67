// The Windows side of process_start.hpp: the console's code page and its keys (its
// Ctrl+C, Ctrl+Break and close are the ending signals of platform/windows/).
#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "platform/os_files.hpp"
#include "platform/sdl/process_start.hpp"

namespace vespera {
namespace {

// Standard input's console mode from before read_terminal_by_keys, while it is changed.
DWORD saved_input_mode = 0;
std::atomic<bool> input_changed{false};
UINT saved_output_code_page = 0;

void restore_output_code_page() {
  if (saved_output_code_page != 0) SetConsoleOutputCP(saved_output_code_page);
}

}  // namespace

void open_standard_descriptors() {
  settle_standard_streams();
  // A stream that is not there is an invalid handle here, which nothing opened later
  // takes over; only the console's code page is set: the program's messages are UTF-8.
  // The console is shared with the shell that started us, so it gets its own back.
  if (GetConsoleWindow() != nullptr && GetConsoleOutputCP() != CP_UTF8) {
    saved_output_code_page = GetConsoleOutputCP();
    if (SetConsoleOutputCP(CP_UTF8) != 0) {
      std::atexit(restore_output_code_page);
    } else {
      saved_output_code_page = 0;
    }
  }
}

void read_terminal_by_keys() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (input_changed.load() || GetConsoleMode(input, &mode) == 0) return;
  saved_input_mode = mode;
  // Keys as they are pressed, not echoed; Ctrl+C still comes as the console's event.
  input_changed.store(true);
  if (SetConsoleMode(
          input, (mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) | ENABLE_PROCESSED_INPUT) == 0) {
    input_changed.store(false);
  }
}

void restore_terminal() {
  if (!input_changed.exchange(false)) return;
  SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), saved_input_mode);
}

}  // namespace vespera
