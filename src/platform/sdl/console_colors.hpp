#pragma once
// Whether the final text on standard output carries ANSI colors: a decision on what the
// environment says, apart from reading it, so that each case can be tried.

namespace vespera {

// Colors on a terminal that shows them, unless the viewer asked for none: NO_COLOR set
// and not empty, or TERM=dumb, turn them off; a file or a pipe never gets them. A null
// pointer is a variable that is not set.
bool colors_wanted(const char* no_color, const char* term, bool standard_output_is_terminal);

}  // namespace vespera
