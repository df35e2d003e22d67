// The terminal's side of the window's program: when the final text comes in color.
#include <gtest/gtest.h>

#include "platform/sdl/terminal_console.hpp"

namespace vespera {
namespace {

TEST(TerminalConsole, ColorsOnlyOnATerminalThatShowsThem) {
  struct Case {
    const char* no_color;
    const char* term;
    bool terminal;
    bool colors;
  };
  const Case cases[] = {
      {nullptr, "xterm-256color", true, true},
      {nullptr, nullptr, true, true},
      {"", "xterm", true, true},  // NO_COLOR empty counts as unset
      {"1", "xterm", true, false},
      {"0", "xterm", true, false},  // any value, even 0
      {nullptr, "dumb", true, false},
      {nullptr, "dumber", true, true},
      {nullptr, "xterm", false, false},  // a file or a pipe
  };
  for (const Case& c : cases) {
    EXPECT_EQ(colors_wanted(c.no_color, c.term, c.terminal), c.colors)
        << "NO_COLOR=" << (c.no_color ? c.no_color : "(unset)") << " TERM=" << (c.term ? c.term : "(unset)")
        << (c.terminal ? " on a terminal" : " not a terminal");
  }
}

}  // namespace
}  // namespace vespera
