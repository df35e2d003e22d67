// The Windows side of process_start.hpp: the console's Ctrl+C, Ctrl+Break and close
// stand for the signals that end the show.
#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "platform/sdl/process_start.hpp"

namespace vespera {
namespace {

std::atomic<bool> ending{false};

// Standard input's console mode from before read_terminal_by_keys, while it is changed.
DWORD saved_input_mode = 0;
std::atomic<bool> input_changed{false};
UINT saved_output_code_page = 0;

// Windows calls this on a thread of its own.
BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: break;
    default: return FALSE;
  }
  if (ending.exchange(true)) {
    // Asked twice: the shutdown did not end the program, so this does, as Windows' own
    // handling of Ctrl+C would, leaving the console as it was found.
    restore_terminal();
    ExitProcess(STATUS_CONTROL_C_EXIT);
  }
  // For a closing console Windows ends the process once this returns (or after some
  // seconds): the show's own shutdown, on the main thread, ends it first.
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) Sleep(INFINITE);
  return TRUE;
}

void restore_output_code_page() {
  if (saved_output_code_page != 0) SetConsoleOutputCP(saved_output_code_page);
}

}  // namespace

void open_standard_descriptors() {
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

void catch_ending_signals() {
  // A process started with Ctrl+C turned off (CREATE_NEW_PROCESS_GROUP) is not called
  // for it: it stays ignored, as an ignored signal does.
  SetConsoleCtrlHandler(&on_console_event, TRUE);
}

bool ending_signal_received() { return ending.load(); }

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
