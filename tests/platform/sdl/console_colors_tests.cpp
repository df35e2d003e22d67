// The final text's colors: what NO_COLOR, TERM and a terminal on standard output decide.
#include <gtest/gtest.h>

#include "platform/sdl/console_colors.hpp"

namespace vespera {
namespace {

TEST(ConsoleColors, OnlyATerminalThatShowsThemAndNoRequestForNone) {
  struct Case {
    const char* no_color;
    const char* term;
    bool terminal;
    bool colors;
  };
  const Case cases[] = {
      {nullptr, "xterm", true, true},    // a color terminal
      {nullptr, nullptr, true, true},    // no TERM: a terminal still
      {"", "xterm", true, true},         // NO_COLOR set but empty asks for nothing
      {"1", "xterm", true, false},       // NO_COLOR asks for none
      {"0", "xterm", true, false},       // whatever its value
      {nullptr, "dumb", true, false},    // a terminal without escape sequences
      {nullptr, "dumber", true, true},   // only "dumb" itself
      {nullptr, "xterm", false, false},  // a file or a pipe
      {nullptr, nullptr, false, false},  // nor without TERM
      {"1", "dumb", false, false},       // both asking for none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "NO_COLOR=" << (c.no_color ? c.no_color : "(unset)")
                                    << " TERM=" << (c.term ? c.term : "(unset)") << " terminal=" << c.terminal);
    EXPECT_EQ(colors_wanted(c.no_color, c.term, c.terminal), c.colors);
  }
}

}  // namespace
}  // namespace vespera
