#pragma once
// The Screen: the 320x200 graphics mode with its 40x25 grid of 8x8 glyph cells, the
// 40- and 80-column text modes, the default palette, and the text cursor with its
// printing, line ends and scrolling.
#include <array>
#include <cstdint>
#include <optional>

#include "host/host.hpp"
#include "screen/cp437.hpp"
#include "screen/palette.hpp"
#include "screen/screen_state.hpp"

namespace vespera {

struct FillSpan {
  std::int16_t row = 0, first = 0, length = 0;
  bool up = false;
};

// A point handed to a drawing operation: two signed 16-bit integers or two
// single-precision reals.
struct Point {
  bool real = false;
  std::int16_t ix = 0, iy = 0;
  float fx = 0, fy = 0;

  constexpr Point(int x, int y) : ix(static_cast<std::int16_t>(x)), iy(static_cast<std::int16_t>(y)) {}
  static constexpr Point reals(float x, float y) {
    Point p(0, 0);
    p.real = true;
    p.fx = x;
    p.fy = y;
    return p;
  }
};

// A solid line style: every bit set.
inline constexpr std::uint16_t solid = 0xFFFF;

// What draw_line draws from its two points: the line between them, or the rectangle
// with them as corners, outlined or filled. The numbers are the script's.
enum class LineKind : std::uint8_t { line = 0, box = 1, filled_box = 2 };

// The screen service. Plain state plus the host services it charges and shows on;
// both may be absent (pure use in tests).
struct Screen {
  ScreenState state{};
  TimeBase* time = nullptr;
  Display* display = nullptr;

  // Modes, clearing and glyph cells.
  void start_display();
  void set_graphics_mode();
  void set_text_mode(int columns, int rows);
  void clear_screen();
  void draw_glyph(int row, int column, std::uint8_t byte);
  void restore_display();

  // Lines. The color's low 8 bits are drawn, -1 draws the text color.
  void draw_line(std::optional<Point> first, Point second, int color, std::uint16_t style = solid,
                 LineKind kind = LineKind::line);
  PixelPoint to_pixel(Point p);

  // Palette entries (a packed value is red + 256 green + 65536 blue; -1 changes
  // nothing), the world window, and the fill of a region up to a border color.
  void set_palette_entry(int index, std::int32_t value);
  void reset_palette();
  void set_world_window(float x1, float y1, float x2, float y2, bool y_down);
  void fill_region(Point start, int paint_color, int border_color);
  // The spans a fill can hold waiting; one more ends the program with error 7. The
  // show's fills hold at most 6; a row of 160 separate runs on each side of the start
  // is more than this holds.
  static constexpr std::size_t fill_queue_capacity = 256;

  // The text cursor and printing.
  void move_cursor(int row);
  void move_cursor(int row, int column);
  void set_text_color(int color);
  void print_text(Caption caption);
  void print_line(Caption caption);
  static Caption blank_string(int n);

  // Internal steps of printing, public for their tests.
  bool fits_on_row(int n) const;
  void end_line();
  void scroll_text_area();

 private:
  void charge(std::int64_t cost) const;
  void reset_graphics_state();
  void set_world_twin();
  void push_span(FillSpan span);
  void scan_span(FillSpan span, std::uint8_t paint, std::uint8_t border);

  // The fill queue: a ring of fixed size, empty between fills.
  std::array<FillSpan, fill_queue_capacity> fill_queue_{};
  std::size_t fill_head_ = 0, fill_count_ = 0;
  std::int64_t fill_pixels_ = 0;
};

}  // namespace vespera
