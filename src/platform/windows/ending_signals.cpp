// The ending signals on Windows: the console's Ctrl+C, Ctrl+Break and close (and the end
// of the session) stand for SIGINT, SIGTERM and SIGHUP. A blocking call is not
// interrupted here: the programs' waits look on their own.
#include "platform/ending_signals.hpp"

#include <windows.h>

#include <atomic>

namespace vespera {
namespace {

std::atomic<bool> received{false};
// The rules, set before the handler is installed and not changed after.
bool second_ends_at_once = false;
void (*before_forced_end)() = nullptr;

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
  if (received.exchange(true) && second_ends_at_once) {
    // Asked twice: the shutdown did not end the program, so this does, as Windows' own
    // handling of Ctrl+C would.
    if (before_forced_end != nullptr) before_forced_end();
    ExitProcess(STATUS_CONTROL_C_EXIT);
  }
  // For a closing console Windows ends the process once this returns (or after some
  // seconds): the program's own shutdown, on its main thread, ends it first.
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void catch_ending_signals(const EndingSignalRules& rules) {
  second_ends_at_once = rules.second_ends_at_once;
  before_forced_end = rules.before_forced_end;
  // A process started with Ctrl+C turned off (CREATE_NEW_PROCESS_GROUP) is not called
  // for it: it stays ignored, as an ignored signal does. A write to a closed pipe or past
  // a quota fails with its own error here: there is nothing to ignore.
  SetConsoleCtrlHandler(&on_console_event, TRUE);
}

bool ending_signal_received() { return received.load(); }

void end_by_ending_signal() {
  // Ended as Windows ends a program on Ctrl+C, so that the caller sees how.
  if (received.load()) ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace vespera
