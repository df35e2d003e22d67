// The Windows side of stop_signals.hpp: the console's Ctrl+C, Ctrl+Break and close (and
// the end of the session) stand for SIGINT, SIGTERM and SIGHUP.
#include <windows.h>

#include <atomic>

#include "render/stop_signals.hpp"

namespace vespera {
namespace {

std::atomic<bool> received{false};

// Windows calls this on a thread of its own.
BOOL WINAPI note_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: received = true; return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // Windows ends the process once this returns (or after some seconds): the
      // renderer's own stop, which removes its temporaries, ends it first.
      received = true;
      Sleep(INFINITE);
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace

// A process started with Ctrl+C turned off (CREATE_NEW_PROCESS_GROUP) is not called for
// it: it stays ignored, as a signal ignored by whoever started us does.
StopSignals::StopSignals() { SetConsoleCtrlHandler(&note_event, TRUE); }

StopSignals::~StopSignals() { SetConsoleCtrlHandler(&note_event, FALSE); }

// A write to a closed pipe fails with ERROR_NO_DATA, past a quota with its own error.
void keep_on_failed_writes() {}

bool stop_requested() { return received.load(); }

void raise_stop_signal() {
  // Ended as Windows ends a program on Ctrl+C, so that the caller sees how.
  if (received.load()) ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace vespera
