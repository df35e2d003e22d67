// Screen modes, the default palette, glyph cells, the text cursor and printing.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "helpers.hpp"
#include "screen/font.hpp"
#include "screen/screen.hpp"

namespace vespera {
namespace {

using test::graphics_screen;

// Both ends of the row range count, so 0 to 199 is the whole screen and 192 to 199 is text row 25.
int count_pixels(const ScreenState& s, int y0, int y1, std::uint8_t value) {
  int n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = 0; x < screen_width; ++x) n += s.pixel(x, y) == value ? 1 : 0;
  return n;
}

TEST(DefaultPalette, MatchesTheStandardMode13hTable) {
  struct Case {
    int index;
    Rgb rgb;
  };
  // Components run from 0 to 63, not to 255: full white at index 15 is 63, 63, 63. The last two
  // cases hold the tail of the table, 248 and 255, to black.
  const Case cases[] = {
      {0, {0, 0, 0}},     {1, {0, 0, 42}},    {6, {42, 21, 0}},   {7, {42, 42, 42}},   {14, {63, 63, 21}},
      {15, {63, 63, 63}}, {16, {0, 0, 0}},    {23, {24, 24, 24}}, {31, {63, 63, 63}},  {32, {0, 0, 63}},
      {36, {63, 0, 63}},  {40, {63, 0, 0}},   {44, {63, 63, 0}},  {48, {0, 63, 0}},    {52, {0, 63, 63}},
      {55, {0, 16, 63}},  {56, {31, 31, 63}}, {104, {0, 0, 28}},  {153, {22, 20, 28}}, {247, {11, 12, 16}},
      {248, {0, 0, 0}},   {255, {0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(default_palette[c.index], c.rgb) << "index " << c.index;
  // Every hue block walks the circle: its first and its 13th entries are blue and green.
  for (int block = 0; block < 9; ++block) {
    // Nine blocks of 24 entries fill indexes 32 to 247. Block 8, for example, starts at 32 + 24 *
    // 8 = 224 and ends just before the black tail at 248.
    const Rgb& first = default_palette[32 + 24 * block];
    EXPECT_LT(first.r, first.b);
    EXPECT_EQ(first.r, first.g);
  }
}

// The rows of a glyph of either font, from the top.
std::vector<int> glyph_rows(std::span<const std::uint8_t> font, int rows, int glyph) {
  // Glyphs lie one after another, one byte a row, so 'B' (66) starts at byte 528 of the 8-row font
  // and at byte 1056 of the 16-row one. The offset is not checked: the glyph must be in the font
  // and rows must be that font's own height.
  const auto first = font.begin() + glyph * rows;
  return {first, first + rows};
}

// The extractor finds the fonts by their "A" and an empty glyph 0: these are other
// glyphs, checked against what code page 437 says they are.
TEST(Font, GlyphsComeFromTheVgaFont) {
  EXPECT_EQ(glyph_rows(font_8x8, 8, 'B'), (std::vector<int>{0xFC, 0x66, 0x66, 0x7C, 0x66, 0x66, 0xFC, 0x00}));
  EXPECT_EQ(glyph_rows(font_8x16, 16, 'B'), (std::vector<int>{0x00, 0x00, 0xFC, 0x66, 0x66, 0x66, 0x7C, 0x66, 0x66,
                                                              0x66, 0x66, 0xFC, 0x00, 0x00, 0x00, 0x00}));
  struct Font {
    std::span<const std::uint8_t> glyphs;
    int rows;
  };
  for (const Font& f : {Font{font_8x8, 8}, Font{font_8x16, 16}}) {
    const auto rows = [&](int glyph) { return glyph_rows(f.glyphs, f.rows, glyph); };
    // The parentheses matter: they ask for f.rows copies of the value, while braces would be read
    // as a list of elements.
    const auto every_row = [&](int value) { return std::vector<int>(static_cast<std::size_t>(f.rows), value); };
    // Blanks and blocks fill the whole cell: the full block, the left and right halves.
    EXPECT_EQ(rows(0x20), every_row(0x00)) << f.rows << ": the space";
    EXPECT_EQ(rows(0xFF), every_row(0x00)) << f.rows << ": the no-break space";
    EXPECT_EQ(rows(0xDB), every_row(0xFF)) << f.rows;
    EXPECT_EQ(rows(0xDD), every_row(0xF0)) << f.rows;
    EXPECT_EQ(rows(0xDE), every_row(0x0F)) << f.rows;
    // Box drawing joins from cell to cell: the vertical line runs through every row,
    // the horizontal line is one full row, and the cross is the two together.
    EXPECT_EQ(rows(0xB3), every_row(0x18)) << f.rows;
    const std::vector<int> horizontal = rows(0xC4), cross = rows(0xC5);
    EXPECT_EQ(std::count(horizontal.begin(), horizontal.end(), 0xFF), 1) << f.rows;
    // One full row and f.rows - 1 empty ones add up to the whole cell, so no row is left that
    // could be partly set.
    EXPECT_EQ(std::count(horizontal.begin(), horizontal.end(), 0x00), f.rows - 1) << f.rows;
    for (int r = 0; r < f.rows; ++r) EXPECT_EQ(cross[r], 0x18 | horizontal[r]) << f.rows << ": row " << r;
    // The lower and upper half blocks, the bullet and the circle with their inverses:
    // complements, row by row.
    for (const auto& [glyph, inverse] : {std::pair{0xDC, 0xDF}, {0x07, 0x08}, {0x09, 0x0A}}) {
      const std::vector<int> a = rows(glyph), b = rows(inverse);
      for (int r = 0; r < f.rows; ++r) {
        // The exclusive or is 0xFF only when all eight bits differ, as in 0xF0 ^ 0x0F.
        EXPECT_EQ(a[r] ^ b[r], 0xFF) << f.rows << ": row " << r << " of glyphs " << glyph << " and " << inverse;
      }
    }
    // An empty glyph and a full block are complements too, so the pair check alone would accept a
    // bullet that is blank.
    EXPECT_NE(rows(0x07), every_row(0x00)) << f.rows << ": the bullet shows";
    // The complement check reads the same both ways, so it would not notice the two half blocks
    // exchanged. An empty top row settles which one is the lower.
    EXPECT_EQ(rows(0xDC).front(), 0x00) << f.rows << ": the lower half is the lower one";
  }
}

// One screen goes through all the switches in turn, and each step relies on the state the step
// before has left. Steps cannot be reordered or removed without working out the later expectations
// again.
TEST(ModeSwitch, WhatEachSwitchKeepsAndResets) {
  Screen s;
  s.start_display();
  EXPECT_EQ(s.state.mode, Mode::text);
  EXPECT_EQ(s.state.columns, 80);

  s.set_graphics_mode();
  EXPECT_EQ(s.state.mode, Mode::graphics);
  EXPECT_EQ(s.state.columns, 40);
  EXPECT_EQ(s.state.text_color, 15);
  // The last point starts at the centre of the 320 by 200 screen.
  EXPECT_EQ(s.state.last_point, (PixelPoint{160, 100}));

  // Already in graphics mode: nothing changes, not even a reprogrammed palette.
  s.state.palette[5] = {1, 2, 3};
  s.state.pixel(10, 10) = 77;
  // Color, cursor, palette entry and pixel all get values that a real switch would not leave, so a
  // second switch that did any resetting would show up below.
  s.set_text_color(99);
  s.move_cursor(7, 9);
  s.set_graphics_mode();
  EXPECT_EQ(s.state.palette[5], (Rgb{1, 2, 3}));
  EXPECT_EQ(s.state.pixel(10, 10), 77);
  EXPECT_EQ(s.state.text_color, 99);
  EXPECT_EQ(s.state.cursor_row, 7);

  // To 40x25 text: same column count, the cursor stays.
  s.set_text_mode(40, 25);
  EXPECT_EQ(s.state.mode, Mode::text);
  EXPECT_EQ(s.state.cursor_row, 7);
  EXPECT_EQ(s.state.cursor_column, 9);
  EXPECT_EQ(s.state.text_attribute, 0x07);
  EXPECT_EQ(s.state.cell(1, 1), (TextCell{0x20, 0x07}));

  // And back: a cleared screen with the whole default palette, the cursor not moved.
  s.set_graphics_mode();
  EXPECT_EQ(s.state.palette, default_palette);
  EXPECT_EQ(count_pixels(s.state, 0, 199, 0), 320 * 200);
  EXPECT_EQ(s.state.cursor_row, 7);

  // To 80x25 text: the column count changes, the cursor goes home.
  s.set_text_color(200);
  s.set_text_mode(80, 25);
  EXPECT_EQ(s.state.columns, 80);
  EXPECT_EQ(s.state.cursor_row, 1);
  EXPECT_EQ(s.state.cursor_column, 1);
  EXPECT_EQ(s.state.text_attribute, 0x07) << "light grey until a color is set";
  EXPECT_EQ(s.state.palette[7], (Rgb{42, 42, 42}));

  // The same text grid again: nothing happens.
  s.print_text("X"_cp);
  s.set_text_mode(80, 25);
  EXPECT_EQ(s.state.cell(1, 1).character, 'X');
}

// Everything is first moved off its default, so each expectation tells a kept value from a reset
// one. Clearing resets the pixels, the cursor and the last point, and leaves the palette and the
// text color alone.
TEST(ModeSwitch, ClearScreenKeepsPaletteAndColor) {
  Screen s = graphics_screen();
  s.state.palette[40] = {1, 1, 1};
  s.set_text_color(40);
  s.state.pixel(0, 0) = 9;
  s.state.last_point = {3, 4};
  s.move_cursor(5, 5);
  s.clear_screen();
  EXPECT_EQ(s.state.pixel(0, 0), 0);
  EXPECT_EQ(s.state.palette[40], (Rgb{1, 1, 1}));
  EXPECT_EQ(s.state.text_color, 40);
  EXPECT_EQ(s.state.cursor_row, 1);
  EXPECT_EQ(s.state.cursor_column, 1);
  EXPECT_EQ(s.state.last_point, (PixelPoint{160, 100}));
}

TEST(RestoreDisplay, KeepsAMatchingScreenAndClearsAnother) {
  Screen s;
  s.start_display();
  s.set_graphics_mode();
  s.set_text_mode(80, 25);
  s.print_line("KEPT"_cp);
  // The screen is already 80-column text, so restoring keeps what was printed.
  s.restore_display();
  EXPECT_EQ(s.state.cell(1, 1).character, 'K');
  EXPECT_TRUE(s.state.cursor_visible);

  // In graphics mode the screen no longer matches, so this time restoring has to switch, and the
  // switch leaves blank cells.
  s.set_graphics_mode();
  s.restore_display();
  EXPECT_EQ(s.state.mode, Mode::text);
  EXPECT_EQ(s.state.columns, 80);
  EXPECT_EQ(s.state.cell(1, 1).character, 0x20);
}

TEST(DrawGlyph, PaintsAllSixtyFourPixelsOfTheCellOnly) {
  Screen s = graphics_screen();
  // With a nonzero background, a glyph that painted only its set bits would leave 200 in the gaps
  // where 0 is expected.
  s.state.pixels.fill(200);  // a colored picture
  s.set_text_color(153);
  s.draw_glyph(2, 3, 0x41);
  // Cell (2, 3) is x 16-23, y 8-15; bit 7 is the leftmost pixel.
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      // The mask moves from 0x80 at x = 0 down to 0x01 at x = 7, and the glyph's row y is byte
      // 0x41 * 8 + y of the font.
      const bool set = (font_8x8[0x41 * 8 + y] & (0x80 >> x)) != 0;
      EXPECT_EQ(s.state.pixel(16 + x, 8 + y), set ? 153 : 0) << x << "," << y;
    }
  }
  // These four pixels lie just outside the cell, to its left, to its right, above and below, and
  // must keep the picture's color.
  EXPECT_EQ(s.state.pixel(15, 8), 200);
  EXPECT_EQ(s.state.pixel(24, 8), 200);
  EXPECT_EQ(s.state.pixel(16, 7), 200);
  EXPECT_EQ(s.state.pixel(16, 16), 200);

  // A blank leaves a black square whatever the color.
  s.draw_glyph(2, 3, 0x20);
  for (int y = 8; y < 16; ++y)
    for (int x = 16; x < 24; ++x) EXPECT_EQ(s.state.pixel(x, y), 0);

  // Row 25 is y 192-199.
  s.draw_glyph(25, 40, 0xDB);  // a full block
  // Column 40 covers x 312 to 319, so these are opposite corners of the last cell, and the bottom
  // right one is the last pixel of the screen.
  EXPECT_EQ(s.state.pixel(319, 199), 153);
  EXPECT_EQ(s.state.pixel(312, 192), 153);
}

TEST(DrawGlyph, TextModeWritesCharacterAndAttribute) {
  Screen s;
  s.start_display();
  s.set_graphics_mode();
  s.set_text_mode(80, 25);
  s.set_text_color(1);
  EXPECT_EQ(s.state.text_attribute, 0x01);
  // In text mode the low four bits are the color and 16 turns into the blink bit: 19 is 16 + 3,
  // which becomes 0x80 | 0x03 = 0x83.
  s.set_text_color(19);
  EXPECT_EQ(s.state.text_attribute, 0x83) << "colors 16-31 blink";
  s.set_text_color(3);
  s.draw_glyph(25, 80, 'Z');
  EXPECT_EQ(s.state.cell(25, 80), (TextCell{'Z', 0x03}));
}

TEST(Printing, CursorAndLineEnds) {
  struct Case {
    const char* what;
    int row, column;
    std::string caption;
    bool line_end;
    int end_row, end_column;
    int scrolls;
  };
  // Column 41 is a legal resting place, one past the last column, and the row is left only when
  // something more is printed. Five characters from column 36 fill 36 to 40 and leave the cursor
  // at 41. Four from column 38 would need column 41, so the whole caption moves to the next row
  // and ends at column 5.
  const Case cases[] = {
      {"caption at row 13 with a line end", 13, 6, "HELLO", true, 14, 1, 0},
      {"caption ending in the last column stays past it", 5, 36, "12345", false, 5, 41, 0},
      {"caption that exactly fills the row: one line end", 5, 1, std::string(40, 'x'), true, 6, 1, 0},
      {"empty caption at column 41 does nothing", 5, 36, "12345", false, 5, 41, 0},
      {"caption too long for the rest of the row starts the next", 5, 38, "ABCD", false, 6, 5, 0},
      {"line end on row 23 does not scroll", 23, 1, "", true, 24, 1, 0},
      {"line end on row 24 scrolls", 24, 1, "", true, 24, 1, 1},
      {"line end on row 25 lands on 24 and scrolls", 25, 1, "", true, 24, 1, 1},
      {"caption too long for row 24 scrolls first", 24, 38, "ABCD", false, 24, 5, 1},
  };
  for (const Case& c : cases) {
    Screen s = graphics_screen();
    s.move_cursor(c.row, c.column);
    // A marker in row 2 shows whether the text area scrolled.
    s.state.pixel(0, 8) = 99;
    // The case is picked by the word "empty" in its description, so rewording that text changes
    // which calls are made.
    if (std::string(c.what).find("empty") != std::string::npos) {
      s.print_text(c.caption);
      s.print_text(""_cp);
    } else if (c.line_end) {
      s.print_line(c.caption);
    } else {
      s.print_text(c.caption);
    }
    EXPECT_EQ(s.state.cursor_row, c.end_row) << c.what;
    EXPECT_EQ(s.state.cursor_column, c.end_column) << c.what;
    EXPECT_EQ(s.state.pixel(0, 0) == 99 ? 1 : 0, c.scrolls) << c.what;
  }
}

// The column that is kept is where the last output left it: a line end leaves column 1, and two
// characters from column 10 leave column 12.
TEST(Printing, MoveCursorWithoutColumnKeepsIt) {
  Screen s = graphics_screen();
  s.move_cursor(3, 1);
  s.print_line("AB"_cp);
  s.move_cursor(24);
  EXPECT_EQ(s.state.cursor_column, 1);
  s.move_cursor(3, 10);
  s.print_text("AB"_cp);
  s.move_cursor(24);
  EXPECT_EQ(s.state.cursor_column, 12);
}

TEST(Printing, TheWallFillsRowsOneToTwentyFourExactly) {
  Screen s = graphics_screen();
  s.move_cursor(1, 1);
  // The 120 words of 8 characters make 960 cells, which is 24 rows of 40. The last word leaves the
  // cursor at column 41 of row 24, and as no line end follows, nothing scrolls.
  for (int i = 34; i <= 153; ++i) {
    s.set_text_color(i);
    s.print_text("VORTEXA "_cp);
  }
  EXPECT_EQ(s.state.cursor_row, 24);
  EXPECT_EQ(s.state.cursor_column, 41);
  // The word at row r, position p has color 34 + 5(r - 1) + (p - 1): its "V" cell shows it.
  for (int r = 1; r <= 24; ++r) {
    for (int p = 1; p <= 5; ++p) {
      int color = 0;
      // A word is 8 cells of 8 pixels, so words start 64 pixels apart. The scan goes down the
      // second pixel column of the "V" and stops at the first lit pixel, whose value is the word's
      // color.
      for (int y = 0; y < 8 && color == 0; ++y) color = s.state.pixel((p - 1) * 64 + 1, (r - 1) * 8 + y);
      EXPECT_EQ(color, 34 + 5 * (r - 1) + (p - 1)) << "row " << r << " word " << p;
    }
  }
  EXPECT_EQ(count_pixels(s.state, 192, 199, 0), 320 * 8) << "row 25 untouched";
}

TEST(Printing, TheScrollOutEmptiesTheTextAreaAndKeepsRowTwentyFive) {
  Screen s = graphics_screen();
  s.state.pixels.fill(50);
  s.move_cursor(25);
  // From row 25 the first line end already lands on row 24 and scrolls, and each later one scrolls
  // again. That makes 25 scrolls, and 24 are enough to empty the text area.
  for (int i = 0; i < 25; ++i) s.print_line(""_cp);
  EXPECT_EQ(count_pixels(s.state, 0, 191, 0), 320 * 192);
  EXPECT_EQ(count_pixels(s.state, 192, 199, 50), 320 * 8);
  EXPECT_EQ(s.state.cursor_row, 24);
  EXPECT_EQ(s.state.cursor_column, 1);
}

TEST(Printing, ScrollMovesEverythingInTheTextAreaUpEightPixels) {
  Screen s = graphics_screen();
  // Each row carries its own y as its color, so after the scroll a pixel tells which row it came
  // from: row 183 must show 191.
  for (int y = 0; y < 200; ++y) s.state.pixel(100, y) = static_cast<std::uint8_t>(y);
  s.scroll_text_area();
  for (int y = 0; y < 184; ++y) EXPECT_EQ(s.state.pixel(100, y), y + 8);
  for (int y = 184; y < 192; ++y) EXPECT_EQ(s.state.pixel(100, y), 0);
  for (int y = 192; y < 200; ++y) EXPECT_EQ(s.state.pixel(100, y), y);
}

TEST(Printing, TextModeScrollKeepsRowTwentyFive) {
  Screen s;
  s.start_display();
  s.set_graphics_mode();
  s.set_text_mode(80, 25);
  s.move_cursor(2, 1);
  s.print_text("SECOND"_cp);
  s.move_cursor(25, 1);
  s.print_text("BOTTOM"_cp);
  // Ending the line on row 25 scrolls rows 1 to 24 only: "SECOND" moves from row 2 to row 1, row
  // 24 becomes blank and "BOTTOM" stays where it is.
  s.end_line();
  EXPECT_EQ(s.state.cell(1, 1).character, 'S');
  EXPECT_EQ(s.state.cell(24, 1).character, 0x20);
  EXPECT_EQ(s.state.cell(25, 1).character, 'B');
}

TEST(Printing, BlankStringErasesARowWithoutAnEmptyRow) {
  Screen s = graphics_screen();
  s.state.pixels.fill(77);
  s.set_text_color(15);
  s.move_cursor(10, 1);
  // Forty blanks leave the cursor at column 41 of row 10, and the line end then moves it to row
  // 11, not 12. Blanks paint their whole cells black, which is what erases y 72 to 79.
  s.print_line(Screen::blank_string(40));
  EXPECT_EQ(count_pixels(s.state, 72, 79, 0), 320 * 8);
  EXPECT_EQ(s.state.cursor_row, 11);
  EXPECT_EQ(s.state.cursor_column, 1);
  EXPECT_EQ(Screen::blank_string(0).size(), 0u);
}

TEST(ScreenErrors, BadArgumentsRaiseErrorFiveWithThePlace) {
  struct Case {
    const char* what;
    // A plain function pointer takes only lambdas without captures, so each call gets its screen
    // as the argument.
    void (*call)(Screen&);
    const char* place;
  };
  const Case cases[] = {
      {"row 26", [](Screen& s) { s.move_cursor(26); }, "move_cursor: row 26"},
      {"row 0", [](Screen& s) { s.move_cursor(0, 1); }, "move_cursor: row 0"},
      {"column 41", [](Screen& s) { s.move_cursor(1, 41); }, "move_cursor: column 41"},
      {"color 256", [](Screen& s) { s.set_text_color(256); }, "set_text_color: color 256"},
      {"color -1", [](Screen& s) { s.set_text_color(-1); }, "set_text_color: color -1"},
      {"negative length",
       [](Screen& s) {
         (void)Screen::blank_string(-1);
         (void)s;
       },
       "blank_string: length -1"},
      {"grid", [](Screen& s) { s.set_text_mode(60, 25); }, "set_text_mode: grid 60x25"},
      {"text color 32",
       [](Screen& s) {
         // Color 32 is valid in graphics mode, so the screen must be in text mode first, where
         // colors end at 31.
         s.set_text_mode(80, 25);
         s.set_text_color(32);
       },
       "set_text_color: color 32 in text mode"},
  };
  for (const Case& c : cases) {
    Screen s = graphics_screen();
    try {
      c.call(s);
      ADD_FAILURE() << c.what << " raised nothing";
    } catch (const ProgramError& e) {
      EXPECT_EQ(e.number, ErrorNumber::illegal_function_call) << c.what;
      EXPECT_EQ(e.place, c.place) << c.what;
    }
  }
}

TEST(Cp437, CaptionLiteralsAreCodePageBytes) {
  // The literal's "¡" is two bytes in UTF-8 and must become the single byte 0xAD, or every later
  // character would sit one cell too far right.
  EXPECT_EQ("Qu¡TTeR!!!"_cp, std::string_view("Qu\xADTTeR!!!"));
  EXPECT_EQ("¿·∙≡"_cp, std::string_view("\xA8\xFA\xF9\xF0"));
  EXPECT_EQ(cp437_to_utf8("Qu\xADTTeR!!!"), "Qu¡TTeR!!!");
  EXPECT_EQ(cp437_to_utf8(error_message(ErrorNumber::illegal_function_call)), "Unzulässiger Funktionsaufruf");
  EXPECT_EQ(cp437_to_utf8(error_message(ErrorNumber::overflow)), "Überlauf");
}

}  // namespace
}  // namespace vespera
