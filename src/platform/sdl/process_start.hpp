#pragma once
// What the real program settles before anything else runs: its standard descriptors, and
// the terminal it may read keys from (the signals that end the show are in
// platform/ending_signals.hpp).

namespace vespera {

// Opens /dev/null on each of descriptors 0-2 that is closed, so that nothing opened
// later (SDL's display socket, the sound device) takes a standard descriptor's number
// and is read as standard input or written as standard output.
void open_standard_descriptors();

// When standard input is a terminal: hands the show each key as it is typed, without
// echoing it (no waiting for a line, no keys printed into the final text), until
// restore_terminal, which the exit, an error report and an ending signal's forced exit
// run (safe in a signal handler, for the forced end). Ctrl+C still sends its signal.
void read_terminal_by_keys();
void restore_terminal();

}  // namespace vespera
