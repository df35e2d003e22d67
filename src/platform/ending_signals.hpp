#pragma once
// The signals that ask a program to end, in one room for every program: the terminal's
// Ctrl+C, a termination request, the terminal hanging up (SIGINT, SIGTERM and SIGHUP on
// POSIX). Once caught, a signal only notes that it came; the program looks, ends its work
// cleanly and then ends as its page says (the window with status 0, the renderer by the
// signal). The same face on every system; each system's side is a room of its own
// (platform/posix/).

namespace vespera {

struct EndingSignalRules {
  // A blocking call the signal lands in returns at once (EINTR) instead of going on, for
  // a program that looks after every blocking write; else the call goes on (SA_RESTART),
  // for libraries that do not expect to be interrupted.
  bool interrupt_blocking_calls = false;
  // A second signal ends the process at once by that signal, when the first one's
  // shutdown has not ended it, after this step (safe in a signal handler) when given.
  bool second_ends_at_once = false;
  void (*before_forced_end)() = nullptr;
};

// From here on, for the whole process: the ending signals are caught by those rules. A
// signal the program was started ignoring (nohup, a background job) stays ignored; one it
// was started blocking is let through. A write to a closed pipe or beyond the limit on
// the size of files fails with its error, which the program reports, instead of ending
// the process (SIGPIPE and SIGXFSZ ignored, which a child process inherits).
void catch_ending_signals(const EndingSignalRules& rules);

// Has an ending signal come? A plain function, to be handed on where one is asked for.
bool ending_signal_received();

// If one came, ends the process by that signal (its default action), so that whoever
// started it sees how it ended; else returns.
void end_by_ending_signal();

}  // namespace vespera
