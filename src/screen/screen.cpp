/*
 * Changes one ScreenState record in place for mode switches, clearing, glyphs, text color and
 * cursor printing, and charges the cost of drawing work to the time base. A mode switch calls the
 * display twice, before the state changes and after. Printed text runs from print_text through
 * draw_glyph, with end_line wrapping at the right edge and scroll_text_area making room at the
 * bottom. Rows and columns count from 1, and state.mode decides whether a glyph becomes 64 palette
 * indices or one text cell.
 */
#include "screen/screen.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/error.hpp"
#include "base/pace.hpp"
#include "host/host.hpp"
#include "screen/font.hpp"

namespace vespera {
namespace {

constexpr int cell_size = 8;
constexpr int text_area_rows = text_rows - 1;  // rows 1-24 scroll; row 25 lies below

[[noreturn]] void bad_call(const char* operation, const std::string& what) {
  raise_error(ErrorNumber::illegal_function_call, std::string(operation) + ": " + what);
}

// Blanks for blank_string: a caption is a view, so the bytes need static storage,
// made when the program is built.
constexpr int max_string_length = 32767;
constexpr auto blanks = [] {
  std::array<char, max_string_length> all{};
  all.fill(' ');
  return all;
}();

}  // namespace

void Screen::charge(std::int64_t cost) const {
  if (time != nullptr) time->charge(cost);
}

void Screen::reset_graphics_state() {
  state.last_point = {160, 100};
  set_world_twin();
}

void Screen::start_display() {
  // There is no text console to adopt: the program starts on an empty 80x25 text
  // screen, which is what the console at exit is compared with.
  state.mode = Mode::text;
  state.columns = 80;
  state.rows = text_rows;
  state.cells.fill(TextCell{});
  state.palette = default_palette;
  state.cursor_row = 1;
  state.cursor_column = 1;
  state.text_attribute = 0x07;
  state.background_color = 0;
  state.cursor_visible = true;
  state.start_state = {80, text_rows};
}

void Screen::set_graphics_mode() {
  if (state.mode == Mode::graphics) return;
  // The display opens on the state of the old mode; mode_changed below gets the finished new one.
  if (display != nullptr) display->open(state);
  state.pixels.fill(0);
  state.palette = default_palette;
  state.mode = Mode::graphics;
  state.columns = 40;
  state.rows = text_rows;
  state.text_color = 15;
  state.background_color = 0;
  state.cursor_visible = false;
  state.window.in_force = false;
  reset_graphics_state();
  if (display != nullptr) display->mode_changed(state);
  charge(cost::mode_switch);
}

// The grid is checked before anything changes, so a refused call leaves the screen as it was.
// Asking for the text grid already in force keeps the text, cursor and attribute.
void Screen::set_text_mode(int columns, int rows) {
  if ((columns != 40 && columns != 80) || rows != text_rows) {
    bad_call("set_text_mode", "grid " + std::to_string(columns) + "x" + std::to_string(rows));
  }
  if (state.mode == Mode::text && state.columns == columns && state.rows == rows) return;
  if (display != nullptr) display->open(state);
  // Taken before columns is overwritten below. Graphics mode counts as 40 columns, so going from
  // it to 40-column text keeps the cursor position, while going to 80 homes it.
  const bool columns_change = state.columns != columns;
  state.cells.fill(TextCell{0x20, 0x07});
  state.mode = Mode::text;
  state.columns = static_cast<std::uint8_t>(columns);
  state.rows = static_cast<std::uint8_t>(rows);
  state.text_attribute = 0x07;
  state.background_color = 0;
  if (columns_change) {
    state.cursor_row = 1;
    state.cursor_column = 1;
  }
  state.palette = default_palette;  // the text colors are the 16 standard colors
  state.cursor_visible = false;
  state.window.in_force = false;
  if (display != nullptr) display->mode_changed(state);
  charge(cost::mode_switch);
}

void Screen::clear_screen() {
  if (state.mode == Mode::graphics) {
    state.pixels.fill(0);
    reset_graphics_state();
  } else {
    state.cells.fill(TextCell{0x20, 0x07});
  }
  state.cursor_row = 1;
  state.cursor_column = 1;
  charge(cost::clear);
}

void Screen::draw_glyph(int row, int column, std::uint8_t byte) {
  if (row < 1 || row > state.rows || column < 1 || column > state.columns) {
    bad_call("draw_glyph", "cell " + std::to_string(row) + "," + std::to_string(column));
  }
  if (state.mode == Mode::text) {
    state.cell(row, column) = {byte, state.text_attribute};
  } else {
    const std::uint8_t* glyph = &font_8x8[static_cast<std::size_t>(byte) * cell_size];
    const int x0 = (column - 1) * cell_size;
    for (int y = 0; y < cell_size; ++y) {
      std::uint8_t* out = &state.pixel(x0, (row - 1) * cell_size + y);
      const std::uint8_t bits = glyph[y];
      // Clear bits write color 0, so a glyph replaces whatever its 8x8 cell held.
      for (int x = 0; x < cell_size; ++x) out[x] = (bits & (0x80 >> x)) != 0 ? state.text_color : 0;
    }
  }
  charge(cost::glyph);
}

void Screen::restore_display() {
  const StartState& start = state.start_state;
  if (state.mode != Mode::text || state.columns != start.columns || state.rows != start.rows) {
    set_text_mode(start.columns, start.rows);
  }
  // Set last, because set_text_mode hides the cursor.
  state.cursor_visible = true;
}

void Screen::move_cursor(int row) {
  if (row < 1 || row > state.rows) bad_call("move_cursor", "row " + std::to_string(row));
  state.cursor_row = static_cast<std::uint8_t>(row);
}

void Screen::move_cursor(int row, int column) {
  if (column < 1 || column > state.columns) bad_call("move_cursor", "column " + std::to_string(column));
  // The row overload raises on a bad row before storing it, so a failed call moves neither
  // coordinate.
  move_cursor(row);
  state.cursor_column = static_cast<std::uint8_t>(column);
}

void Screen::set_text_color(int color) {
  if (state.mode == Mode::graphics) {
    if (color < 0 || color > 255) bad_call("set_text_color", "color " + std::to_string(color));
    state.text_color = static_cast<std::uint8_t>(color);
  } else {
    if (color < 0 || color > 31) bad_call("set_text_color", "color " + std::to_string(color) + " in text mode");
    // Bits 0-3 hold the foreground, 4-6 the background and 7 the blink: color 20 on background 1
    // gives 16 + 128 + 4 = 148.
    state.text_attribute =
        static_cast<std::uint8_t>((state.background_color & 7) * 16 + (color >= 16 ? 128 : 0) + (color & 15));
  }
}

bool Screen::fits_on_row(int n) const {
  // At column 31 of 40, ten characters fit and eleven do not. Column 1 always passes, since a
  // caption longer than the row gains nothing from a fresh line.
  return state.cursor_column == 1 || n <= state.columns - state.cursor_column + 1;
}

void Screen::print_text(Caption caption) {
  charge(cost::print);
  if (!fits_on_row(static_cast<int>(caption.size()))) end_line();
  for (const char c : caption) {
    // Filling the last column leaves the cursor one past it, at 41 of 40. The wrap waits for the
    // next character, so a caption that exactly fills a row causes no scroll by itself.
    if (state.cursor_column > state.columns) end_line();
    draw_glyph(state.cursor_row, state.cursor_column, static_cast<std::uint8_t>(c));
    ++state.cursor_column;
  }
}

void Screen::print_line(Caption caption) {
  print_text(caption);
  end_line();
}

Caption Screen::blank_string(int n) {
  if (n < 0 || n > max_string_length) bad_call("blank_string", "length " + std::to_string(n));
  return Caption(blanks.data(), static_cast<std::size_t>(n));
}

void Screen::end_line() {
  state.cursor_column = 1;
  // A line ended on row 25 continues on row 24, which the next test then scrolls clear.
  if (state.cursor_row == text_rows) state.cursor_row = text_area_rows;
  if (state.cursor_row == text_area_rows) {
    scroll_text_area();
  } else {
    ++state.cursor_row;
  }
}

void Screen::scroll_text_area() {
  if (state.mode == Mode::graphics) {
    constexpr int row_bytes = screen_width * cell_size;
    std::uint8_t* p = state.pixels.data();
    // Rows 2-24 move up by 2560 bytes, 23 rows in all; the ranges overlap, hence memmove.
    std::memmove(p, p + row_bytes, static_cast<std::size_t>(row_bytes * (text_area_rows - 1)));
    std::memset(p + row_bytes * (text_area_rows - 1), 0, row_bytes);
  } else {
    // Cells are packed by the current column count, as in ScreenState::cell, not by max_columns.
    const std::size_t row_cells = state.columns;
    TextCell* c = state.cells.data();
    std::copy(c + row_cells, c + row_cells * text_area_rows, c);
    std::fill(c + row_cells * (text_area_rows - 1), c + row_cells * text_area_rows, TextCell{0x20, 0x07});
  }
  charge(cost::scroll);
}

}  // namespace vespera
