#pragma once
// What the real program settles before anything else runs: its standard descriptors
// and the signals that end the show.

namespace vespera {

// Opens /dev/null on each of descriptors 0-2 that is closed, so that nothing opened
// later (SDL's display socket, the sound device) takes a standard descriptor's number
// and is read as standard input or written as standard output.
void open_standard_descriptors();

// SIGINT, SIGTERM and SIGHUP end the show as closing its window does; a second one
// ends the process at once. A signal the program was started ignoring (nohup, a
// background job) stays ignored; one the program was started blocking is let through
// from here on. SIGPIPE is ignored: a write to a closed pipe is an
// error the program reports, not its death.
void catch_ending_signals();

// Has one of those signals arrived?
bool ending_signal_received();

// When standard input is a terminal: hands the show each key as it is typed, without
// echoing it (no waiting for a line, no keys printed into the final text), until
// restore_terminal, which the exit, an error report and an ending signal's forced exit
// run. Ctrl+C still sends its signal.
void read_terminal_by_keys();
void restore_terminal();

}  // namespace vespera
