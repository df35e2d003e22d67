#pragma once
// SIGINT, SIGTERM and SIGHUP end a render cleanly (on Windows the console's Ctrl+C,
// Ctrl+Break and close). While a StopSignals lives they only note the signal; the
// renderer looks often, stops, removes its temporaries, stops ffmpeg, and the signal is
// then raised again so that the caller sees how it ended. POSIX: stop_signals.cpp;
// Windows: stop_signals_windows.cpp.

namespace vespera {

// One at a time.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();  // the earlier handlers back
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
};

// A write to a closed pipe (a failing ffmpeg, a reader gone) is an error the renderer
// reports, not its death: SIGPIPE is ignored from here on. So is SIGXFSZ: a file-size
// limit (ulimit -f) makes a write fail with EFBIG, which is reported as any full disk is,
// the temporary removed; ffmpeg inherits the ignoring, and fails the same. (Windows has
// neither signal: such writes fail there and nothing more.)
void keep_on_failed_writes();

// Has a stop signal come?
bool stop_requested();

// If one came, ends the process by it (the default action), else returns.
void raise_stop_signal();

}  // namespace vespera
