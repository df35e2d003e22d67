#pragma once
// What the libraries under SDL print on their own while SDL searches for a display or
// a sound device that is not there. The program's one notice or report says what
// matters, so these lines are kept off standard error.

namespace vespera {

// ALSA prints a line for every step of a failed search for a sound card.
void quiet_alsa_search();

// Without XDG_RUNTIME_DIR (and no Wayland socket named otherwise) no compositor can be
// reached, and libwayland says so while SDL tries it after X11.
void quiet_unreachable_wayland();

}  // namespace vespera
