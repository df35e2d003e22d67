// The final text screen on the console: UTF-8, trimmed, ANSI colors only when asked.
#include <gtest/gtest.h>

#include "helpers.hpp"
#include "screen/text_dump.hpp"

namespace vespera {
namespace {

// Leaves row 1 empty, text in rows 2 and 3 in colors 1 and 3, and the cursor at the start of row
// 4.
Screen farewell_like() {
  Screen s;
  s.start_display();
  s.set_graphics_mode();
  s.set_text_mode(80, 25);
  s.set_text_color(1);
  s.print_line(""_cp);
  s.print_line("Bye!!! ¡"_cp);
  s.set_text_color(3);
  s.print_line("·≡"_cp);
  s.set_text_color(7);
  return s;
}

TEST(TextDump, PlainAndColored) {
  const Screen s = farewell_like();
  EXPECT_EQ(text_screen_utf8(s.state, false), "\nBye!!! ¡\n·≡\n");
  // Red and blue trade places between the two numberings, so attribute 1 becomes 34 and attribute
  // 3 becomes 36.
  EXPECT_EQ(text_screen_utf8(s.state, true), "\n\x1b[0;34;40mBye!!! ¡\x1b[0m\n\x1b[0;36;40m·≡\x1b[0m\n");
}

TEST(TextDump, DownToTheCursorOnlyAndNothingForGraphics) {
  Screen s = farewell_like();
  // Column 4 itself is excluded, leaving columns 1 to 3.
  s.move_cursor(2, 4);
  EXPECT_EQ(text_screen_utf8(s.state, false), "\nBye\n") << "the cursor's row up to the cursor";
  s.set_graphics_mode();
  EXPECT_EQ(text_screen_utf8(s.state, false), "");
}

}  // namespace
}  // namespace vespera
