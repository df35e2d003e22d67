// The screen services under a stream of calls with arbitrary arguments: modes, cursor
// moves, prints of any bytes, lines of every kind and style, palette entries, world
// windows, glyphs and fills. Each call is checked against a model of the rules written
// apart from the services: in range the exact state after it, out of range the error
// the rules name and the state they say it leaves, nothing else. Where the services
// compute what the rules only describe, the model checks what the result must do
// instead of computing it the same way: a clipped line is checked against the whole
// unclipped line walked pixel by pixel, a world window's scales by where its corners land.
//
// Input: one byte of flags (bit 0: the first error ends the program, as in the show,
// with its report on the screen; otherwise errors are caught and the calls go on; bits
// 1 and 2 both: the screen is drawn as the hosts show it at the end), then calls, each
// an operation byte and its arguments.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "platform/virtual/virtual_host.hpp"
#include "screen/font.hpp"
#include "screen/raster.hpp"
#include "screen/text_dump.hpp"
#include "sequence/machine.hpp"
#include "system/error_report.hpp"

namespace vespera {
namespace {

using fuzz::describe;
using fuzz::finding;

// Decodes the input into screen calls and holds each one against a model that works on its own
// copy of the state. Driver::call picks the operation and its arguments, run applies the model
// first and the service second, and compare asks for the same error and the same state. The model
// reports a broken rule by throwing, so what it changed before the throw stays and is compared as
// well. For wrapped lines and some fills the pixels are only bounded, then copied into the model
// so that both sides go on from one picture.
constexpr int max_calls = 200;

using Pixels = decltype(ScreenState::pixels);

// ---- The model: the rules applied to a copy of the state ----

struct ModelError {
  // Only the number is modelled; compare checks the error's place against the name of the call.
  ErrorNumber number;
};

// Does not undo anything: changes made to the model before this call are part of the expected
// state, such as a last_point already moved.
[[noreturn]] void model_error(ErrorNumber n) { throw ModelError{n}; }

// Round half to even, low 16 bits; the service's choice for a coordinate that is no
// number is error 6.
std::int16_t round_pixel(long double v) {
  // Infinities and NaN stop here, so the remainder below is taken of finite values only.
  if (!std::isfinite(v)) model_error(ErrorNumber::overflow);
  // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
  long double r = std::nearbyint(v);
  // Wraps to 0..65535 before the cast: 40000 ends as -25536, and -1 becomes 65535 and ends as -1
  // again.
  r = std::fmod(r, 65536.0L);
  if (r < 0) r += 65536.0L;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(r)));
}

// Converts both coordinates before storing last_point, so an error in either one leaves the old
// point in place. Points in integers with no window in force pass through without rounding and
// cannot fail.
PixelPoint model_to_pixel(ScreenState& s, const Point& p) {
  PixelPoint out{};
  const WorldWindow& w = s.window;
  if (w.in_force) {
    const long double x = p.real ? static_cast<long double>(p.fx) : p.ix;
    const long double y = p.real ? static_cast<long double>(p.fy) : p.iy;
    out.x = round_pixel((x - w.x_min) * static_cast<long double>(w.x_scale));
    // With y upwards the distance is taken from y_max and negated after rounding. For a window
    // from -1 to 1 the scale is 99.5: y = 1 gives row 0, and y = 0 gives -99.5, rounded to -100,
    // so row 100.
    out.y = w.y_down ? round_pixel((y - w.y_min) * static_cast<long double>(w.y_scale))
                     : static_cast<std::int16_t>(-round_pixel((y - w.y_max) * static_cast<long double>(w.y_scale)));
  } else if (p.real) {
    out = {round_pixel(p.fx), round_pixel(p.fy)};
  } else {
    out = {p.ix, p.iy};
  }
  // Reached only when both conversions succeeded. The next line drawn without a first point starts
  // here.
  s.last_point = out;
  return out;
}

bool on_screen(int x, int y) { return x >= 0 && x < 320 && y >= 0 && y < 200; }

struct Ends {
  PixelPoint a, b;
};

// The pixels of a segment, in drawing order, in the closed form: the minor coordinate
// steps a quarter of a pixel early. On or off the screen: the ends may be 32,767 apart.
template <class Plot>
void closed_form(Ends s, Plot&& plot) {
  if (s.a.x > s.b.x) std::swap(s.a, s.b);
  const int x1 = s.a.x, y1 = s.a.y;
  const std::int64_t n = s.b.x - s.a.x, d = s.b.y - s.a.y, m = std::llabs(d);
  const int step = d >= 0 ? 1 : -1;
  if (n == 0) {
    for (int i = 0; i <= m; ++i) plot(x1, y1 + step * i);
  } else if (m < n) {
    for (int i = 0; i <= n; ++i) plot(x1 + i, y1 + step * static_cast<int>((4 * i * m + 3 * n) / (4 * n)));
  } else {
    for (int i = 0; i <= m; ++i) plot(x1 + static_cast<int>((4 * i * n + 3 * m) / (4 * m)), y1 + step * i);
  }
}

// Where a clipped line may write: its pixels are drawn from the clipped, rounded ends,
// which lie within half a pixel of the exact line, so each is at most one pixel from a
// pixel of the unclipped line. The model walks the whole unclipped line, as if the
// screen had no edge, and allows the screen pixels next to each of its pixels.
struct NearLine {
  std::vector<std::uint8_t> allowed = std::vector<std::uint8_t>(320 * 200);  // flags, one a pixel

  FUZZ_NO_COVERAGE void add(Ends s) {
    closed_form(s, [&](int x, int y) {
      if (x < -1 || x > 320 || y < -1 || y > 200) return;
      for (int ny = y - 1; ny <= y + 1; ++ny)
        for (int nx = x - 1; nx <= x + 1; ++nx)
          if (on_screen(nx, ny)) allowed[static_cast<std::size_t>(ny * 320 + nx)] = 1;
    });
  }
};

// A segment with both ends on the screen is drawn exactly; one that must be clipped is
// drawn from ends the rules round at the edges, so the model says only where it may
// write. Clipping divides in 16 bits: error 6 may come for a clipped segment whose
// coordinate differences reach 8,192 (below that no quotient overflows).
struct SegmentModel {
  bool clipped = false;       // some segment of the call needed clipping
  bool may_overflow = false;  // and may overflow
  NearLine* near = nullptr;
};

void model_segment(ScreenState& s, PixelPoint a, PixelPoint b, std::uint8_t color, std::uint16_t& style,
                   SegmentModel& m) {
  if (!on_screen(a.x, a.y) || !on_screen(b.x, b.y)) {
    m.clipped = true;
    if (std::abs(b.x - a.x) >= 8192 || std::abs(b.y - a.y) >= 8192) m.may_overflow = true;
    m.near->add({a, b});
    return;
  }
  m.near->add({a, b});
  closed_form({a, b}, [&](int x, int y) {
    style = static_cast<std::uint16_t>(style << 1 | style >> 15);
    if ((style & 1) != 0) s.pixel(x, y) = color;
  });
}

FUZZ_NO_COVERAGE void model_box(ScreenState& s, PixelPoint a, PixelPoint e, std::uint8_t c) {
  // The corners may come in either order. Clamping to the screen leaves an empty range for a box
  // wholly outside: rows -9 to -5 become 0 to -5, and nothing is painted.
  for (int y = std::max<int>(std::min(a.y, e.y), 0); y <= std::min<int>(std::max(a.y, e.y), 199); ++y) {
    for (int x = std::max<int>(std::min(a.x, e.x), 0); x <= std::min<int>(std::max(a.x, e.x), 319); ++x) {
      s.pixel(x, y) = c;
    }
  }
}

void model_draw_line(ScreenState& s, PixelPoint a, PixelPoint e, int color, std::uint16_t& style, int kind,
                     SegmentModel& m) {
  const std::uint8_t c = color == -1 ? s.text_color : static_cast<std::uint8_t>(color);
  switch (kind) {
    case 0: model_segment(s, a, e, c, style, m); break;
    case 1:
      model_segment(s, {a.x, e.y}, {e.x, e.y}, c, style, m);
      model_segment(s, {a.x, a.y}, {e.x, a.y}, c, style, m);
      model_segment(s, {e.x, a.y}, {e.x, e.y}, c, style, m);
      model_segment(s, {a.x, a.y}, {a.x, e.y}, c, style, m);
      break;
    case 2: model_box(s, a, e, c); break;
    default: model_error(ErrorNumber::illegal_function_call);
  }
}

FUZZ_NO_COVERAGE void model_glyph(ScreenState& s, int row, int column, std::uint8_t byte) {
  // Rows and columns count from 1, and the limits hold in both modes. Nothing is written before
  // this test.
  if (row < 1 || row > s.rows || column < 1 || column > s.columns) model_error(ErrorNumber::illegal_function_call);
  if (s.mode == Mode::text) {
    // With 80 columns, row 2 and column 3 give index 82. The cell takes the attribute in force at
    // this moment.
    s.cells[static_cast<std::size_t>((row - 1) * s.columns + column - 1)] = {byte, s.text_attribute};
    return;
  }
  for (int y = 0; y < 8; ++y) {
    // Each glyph has eight bytes, one per pixel row from the top, with the highest bit as the
    // leftmost pixel.
    const unsigned bits = font_8x8[byte * 8u + static_cast<unsigned>(y)];
    std::uint8_t* line = s.pixels.data() + ((row - 1) * 8 + y) * 320 + (column - 1) * 8;
    // Clear bits are painted 0 and not skipped, so a glyph covers whatever was under it.
    for (int x = 0; x < 8; ++x) line[x] = (bits >> (7 - x) & 1) != 0 ? s.text_color : 0;
  }
}

// Both copies move data towards the start of the array, so std::copy may work on the overlapping
// ranges. The cursor is left to the caller.
FUZZ_NO_COVERAGE void model_scroll(ScreenState& s) {
  if (s.mode == Mode::graphics) {
    // Pixel rows 8-191 up by 8; rows 184-191 cleared; row 25 (192-199) kept.
    std::copy(s.pixels.begin() + 8 * 320, s.pixels.begin() + 192 * 320, s.pixels.begin());
    std::fill(s.pixels.begin() + 184 * 320, s.pixels.begin() + 192 * 320, 0);
  } else {
    // Rows 2-24 up by one; row 24 blank; row 25 kept.
    const auto row = static_cast<std::ptrdiff_t>(s.columns);
    std::copy(s.cells.begin() + row, s.cells.begin() + 24 * row, s.cells.begin());
    // The new row gets attribute 0x07, not the current text attribute.
    std::fill(s.cells.begin() + 23 * row, s.cells.begin() + 24 * row, TextCell{0x20, 0x07});
  }
}

void model_end_line(ScreenState& s) {
  s.cursor_column = 1;
  // Row 25 is never scrolled into: a line ended there goes back to row 24, and the next test then
  // scrolls. Ending a line on row 23 only moves to row 24.
  if (s.cursor_row == 25) s.cursor_row = 24;
  if (s.cursor_row == 24) {
    model_scroll(s);
  } else {
    ++s.cursor_row;
  }
}

void model_print(ScreenState& s, const std::string& bytes, bool line_end) {
  const int n = static_cast<int>(bytes.size());
  // Text too long for the rest of the row starts on a new one, unless the cursor is in column 1
  // already. At column 31 of 40, ten bytes stay and eleven move down.
  if (s.cursor_column > 1 && n > s.columns - s.cursor_column + 1) model_end_line(s);
  for (const char b : bytes) {
    // The wrap waits for the next byte. Forty bytes from column 1 of a 40-column row leave the
    // cursor at 41, so a line end after them moves down once and leaves no blank row.
    if (s.cursor_column > s.columns) model_end_line(s);
    // Every byte is drawn as a glyph; none acts as a control code.
    model_glyph(s, s.cursor_row, s.cursor_column, static_cast<std::uint8_t>(b));
    ++s.cursor_column;
  }
  if (line_end) model_end_line(s);
}

// Used on entering graphics only. Going to text mode drops the window too but keeps last_point.
void cancel_graphics_state(ScreenState& s) {
  s.window.in_force = false;
  s.last_point = {160, 100};
}

void model_set_graphics_mode(ScreenState& s) {
  // Asking for graphics again keeps the picture, palette and colors.
  if (s.mode == Mode::graphics) return;
  s.pixels.fill(0);
  s.palette = default_palette;
  s.mode = Mode::graphics;
  // The cursor is not moved, so a column beyond 40 can come over from 80-column text. The next
  // print then ends the line before it draws.
  s.columns = 40;
  s.rows = 25;
  s.text_color = 15;
  s.background_color = 0;
  s.cursor_visible = false;
  cancel_graphics_state(s);
}

void model_set_text_mode(ScreenState& s, int columns, int rows) {
  if ((columns != 40 && columns != 80) || rows != 25) model_error(ErrorNumber::illegal_function_call);
  // The mode in force already, with the same width, changes nothing: cells and attribute stay. Bad
  // sizes were refused before this.
  if (s.mode == Mode::text && s.columns == columns) return;
  // The cursor goes home only when the width changes. From graphics to 40-column text it stays
  // where it was.
  if (s.columns != columns) s.cursor_row = s.cursor_column = 1;
  s.cells.fill({0x20, 0x07});
  s.mode = Mode::text;
  s.columns = static_cast<std::uint8_t>(columns);
  s.text_attribute = 0x07;
  s.background_color = 0;
  s.palette = default_palette;
  s.cursor_visible = false;
  s.window.in_force = false;
}

void model_set_text_color(ScreenState& s, int c) {
  if (s.mode == Mode::graphics) {
    if (c < 0 || c > 255) model_error(ErrorNumber::illegal_function_call);
    s.text_color = static_cast<std::uint8_t>(c);
  } else {
    if (c < 0 || c > 31) model_error(ErrorNumber::illegal_function_call);
    // Background in bits 4 to 6, bit 7 for colors from 16 up, and the low four bits of the color:
    // color 20 on background 1 gives 16 + 128 + 4 = 148.
    s.text_attribute = static_cast<std::uint8_t>((s.background_color & 7) * 16 + (c >= 16 ? 128 : 0) + (c & 15));
  }
}

void model_palette_entry(ScreenState& s, int index, std::int32_t value) {
  // -1 leaves the entry as it is and comes before the range test, which would refuse it.
  if (value == -1) return;
  const auto v = static_cast<std::uint32_t>(value);
  // Three components of 0 to 63, the first in the lowest byte; the top byte must be zero, so
  // negative values fail. 63 + 256 * 10 = 2623 is stored as {63, 10, 0}.
  if ((v >> 24) != 0 || (v & 0xFF) > 63 || (v >> 8 & 0xFF) > 63 || (v >> 16 & 0xFF) > 63) {
    model_error(ErrorNumber::illegal_function_call);
  }
  // The index is cut to eight bits and not refused: 256 sets entry 0, and -1 sets entry 255.
  s.palette[static_cast<std::uint8_t>(index)] = {static_cast<std::uint8_t>(v & 0xFF),
                                                 static_cast<std::uint8_t>(v >> 8 & 0xFF),
                                                 static_cast<std::uint8_t>(v >> 16 & 0xFF)};
}

void model_world_window(ScreenState& s, float x1, float y1, float x2, float y2, bool y_down) {
  if (s.mode != Mode::graphics || x1 == x2 || y1 == y2) model_error(ErrorNumber::illegal_function_call);
  WorldWindow& w = s.window;
  w.x_min = std::fmin(x1, x2);
  w.x_max = std::fmax(x1, x2);
  w.y_min = std::fmin(y1, y2);
  w.y_max = std::fmax(y1, y2);
  w.y_down = y_down;
  w.in_force = true;
  // The scales are the service's, checked for what they must do (check_window_scales).
}

// One scale of the world window: the span from the low to the high corner maps onto the
// 320 columns (0 to 319) or the 200 rows, as to_pixel rounds, and the scale is that
// quotient as a double gives it.
FUZZ_NO_COVERAGE void check_window_scale(const char* axis, double low, double high, double scale, int last) {
  const long double span = static_cast<long double>(high) - low;
  // A corner that is no number leaves no span (the minimum and maximum of a number and
  // NaN are the number): the scale is then the service's, and to_pixel refuses it later.
  if (!(span > 0)) return;
  FUZZ_REQUIRE(std::isfinite(scale) && scale > 0,
               std::string("set_world_window: the ") + axis + " scale is " + std::to_string(scale));
  FUZZ_REQUIRE(std::nearbyint(span * static_cast<long double>(scale)) == last,
               std::string("set_world_window: the high ") + axis + " does not land on " + std::to_string(last));
  const long double relative = std::fabs(span * static_cast<long double>(scale) / last - 1.0L);
  FUZZ_REQUIRE(relative <= 0x1p-52L, std::string("set_world_window: the ") + axis + " scale is off by " +
                                         std::to_string(static_cast<double>(relative)));
}

// A fill: where the rules fix the pixels (paint equal to border: exactly the pixels
// four-way connected to the start through non-border pixels), the model paints them;
// otherwise it says which pixels the fill may paint.
struct FillModel {
  bool exact = false;
  std::uint8_t paint = 0;
  // Points at a static vector inside model_fill, so it holds good only until the next modelled
  // fill.
  const std::vector<std::uint8_t>* reachable = nullptr;  // 64,000 flags; none when nothing may change
};

// Finds the region with a search of its own and paints it only in the exact case. An empty result,
// with no reachable flags, means that no pixel may change.
FUZZ_NO_COVERAGE FillModel model_fill(ScreenState& s, Point start, int paint_color, int border_color) {
  if (s.mode != Mode::graphics) model_error(ErrorNumber::illegal_function_call);
  FillModel f;
  // Moves last_point even when the start then proves to be off the screen or on the border.
  const PixelPoint p = model_to_pixel(s, start);
  if (p.x < 0 || p.x > 319 || p.y < 0 || p.y > 199) return f;
  f.paint = paint_color == -1 ? s.text_color : static_cast<std::uint8_t>(paint_color);
  // A border of -1 means the paint color, which makes the fill an exact one.
  const std::uint8_t border = border_color == -1 ? f.paint : static_cast<std::uint8_t>(border_color);
  if (s.pixel(p.x, p.y) == border) return f;
  static std::vector<std::uint8_t> reachable(320 * 200);
  static std::vector<int> todo;
  // The vectors are kept between calls, so old flags must be cleared first.
  std::fill(reachable.begin(), reachable.end(), 0);
  todo.assign(1, p.y * 320 + p.x);
  reachable[static_cast<std::size_t>(todo.back())] = 1;
  while (!todo.empty()) {
    const int at = todo.back();
    todo.pop_back();
    const int x = at % 320, y = at / 320;
    const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
    for (const auto& [nx, ny] : next) {
      // Tested on x and y before the index is formed; otherwise x = 320 would count as the first
      // pixel of the next row.
      if (nx < 0 || nx > 319 || ny < 0 || ny > 199) continue;
      const auto n = static_cast<std::size_t>(ny * 320 + nx);
      if (reachable[n] != 0 || s.pixels[n] == border) continue;
      // Flagged when pushed, not when taken off, so no pixel is queued twice and the list stays
      // within 64,000 entries.
      reachable[n] = 1;
      todo.push_back(static_cast<int>(n));
    }
  }
  f.reachable = &reachable;
  // With paint different from border the model's pixels stay untouched, and the flags serve only
  // as a limit.
  f.exact = f.paint == border;
  if (f.exact) {
    for (std::size_t i = 0; i < reachable.size(); ++i) {
      if (reachable[i] != 0) s.pixels[i] = f.paint;
    }
  }
  return f;
}

// ---- Comparing the service with the model ----

FUZZ_NO_COVERAGE std::string first_difference(const ScreenState& a, const ScreenState& b) {
  // The first argument is the service's state and the second the model's; an empty result means
  // that they agree.
  if (a.mode != b.mode) return "mode";
  if (a.columns != b.columns || a.rows != b.rows) return "grid";
  // The arrays are compared whole first, and the search for coordinates runs only when they
  // differ.
  if (a.pixels != b.pixels) {
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
      if (a.pixels[i] != b.pixels[i]) {
        return "pixel (" + std::to_string(i % 320) + ", " + std::to_string(i / 320) +
               "): " + std::to_string(a.pixels[i]) + " where the rules give " + std::to_string(b.pixels[i]);
      }
    }
  }
  if (a.palette != b.palette) return "palette";
  if (a.cells != b.cells) return "cells";
  if (a.cursor_row != b.cursor_row || a.cursor_column != b.cursor_column) {
    return "cursor " + std::to_string(a.cursor_row) + "," + std::to_string(a.cursor_column) + " where the rules give " +
           std::to_string(b.cursor_row) + "," + std::to_string(b.cursor_column);
  }
  if (a.text_color != b.text_color || a.text_attribute != b.text_attribute) return "text color";
  if (a.background_color != b.background_color) return "background color";
  if (a.cursor_visible != b.cursor_visible) return "cursor shown";
  if (a.last_point != b.last_point) {
    return "last point " + std::to_string(a.last_point.x) + "," + std::to_string(a.last_point.y) +
           " where the rules give " + std::to_string(b.last_point.x) + "," + std::to_string(b.last_point.y);
  }
  const WorldWindow &v = a.window, &w = b.window;
  if (v.in_force != w.in_force) return "world window in force";
  // The numbers of a window that is not in force are ignored.
  if (v.in_force) {
    // Compares bytes, not values: a NaN scale equals the same NaN, which == would deny, while 0
    // and -0 count as different.
    auto same = [](double p, double q) { return std::memcmp(&p, &q, sizeof p) == 0; };
    if (v.y_down != w.y_down || !same(v.x_min, w.x_min) || !same(v.x_max, w.x_max) || !same(v.y_min, w.y_min) ||
        !same(v.y_max, w.y_max) || !same(v.x_scale, w.x_scale) || !same(v.y_scale, w.y_scale)) {
      return "world window";
    }
  }
  return {};
}

// ---- Arguments ----

struct Args {
  explicit Args(FuzzedDataProvider& in) : in(in) {}
  FuzzedDataProvider& in;

  // Mostly in the range, often at its edges, sometimes anything at all.
  int number(int lo, int hi) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
      case 0:
      case 1: return in.ConsumeIntegralInRange(lo, hi);
      case 2: {
        // For rows 1 to 25 these are 0, 1, 25, 26, 0 and -1; as a color, -1 also has a meaning of
        // its own.
        const int edges[] = {lo - 1, lo, hi, hi + 1, 0, -1};
        return edges[in.ConsumeIntegralInRange(0, 5)];
      }
      default: return in.ConsumeIntegral<std::int32_t>();
    }
  }
  float real() {
    switch (in.ConsumeIntegralInRange(0, 3)) {
      // Thousandths from -2 to 2, which suit small world windows.
      case 0: return static_cast<float>(in.ConsumeIntegralInRange(-2000, 2000)) / 1000.0f;
      // Halves from -200 to 360, so that ties in the rounding come up often around the screen.
      case 1: return static_cast<float>(in.ConsumeIntegralInRange(-400, 720)) / 2.0f;
      case 2: return in.ConsumeFloatingPoint<float>();
      default: {
        // Raw bits also give infinities, NaN and denormals.
        const auto bits = in.ConsumeIntegral<std::uint32_t>();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
      }
    }
  }
  Point point() {
    switch (in.ConsumeIntegralInRange(0, 3)) {
      case 0: return Point(in.ConsumeIntegralInRange(-40, 360), in.ConsumeIntegralInRange(-40, 240));
      case 1: return Point(in.ConsumeIntegral<std::int16_t>(), in.ConsumeIntegral<std::int16_t>());
      default: {
        // Read on its own line because the order in which arguments are evaluated is not fixed,
        // and the input must mean the same point everywhere.
        const float x = real();
        return Point::reals(x, real());
      }
    }
  }
  std::string bytes() { return in.ConsumeRandomLengthString(200); }
};

// ---- One call on both sides ----

// How the pixels after a call are checked.
enum class PixelRule : std::uint8_t {
  exact,        // as the model painted them
  line_color,   // a clipped line: only its color, and only near the unclipped line where
                // its ends are within 16 bits of each other (anywhere when they wrap)
  fill_subset,  // a fill the rules do not fix pixel by pixel: only reachable pixels, in the paint
};

struct Call {
  const char* name = "";
  std::optional<ErrorNumber> expected{};  // the model's error
  PixelRule pixels = PixelRule::exact;
  std::uint8_t color = 0;          // of a line_color call
  const NearLine* near = nullptr;  // where it may write; anywhere without it
  bool may_overflow = false;       // error 6 may come or not (a wrapped line)
  bool may_fill_up = false;        // error 7 may come (a fill)
  bool window_scales = false;      // a world window whose scales the service works out
  FillModel fill{};
};

// draw_line by the rules, or, where they leave it open, what the call may do.
void model_line_call(Call& c, ScreenState& s, std::optional<Point> first, Point second, int color, std::uint16_t style,
                     int kind) {
  if (s.mode != Mode::graphics) model_error(ErrorNumber::illegal_function_call);
  const PixelPoint from = first ? model_to_pixel(s, *first) : s.last_point;
  const PixelPoint to = model_to_pixel(s, second);
  if ((kind == 0 || kind == 1) && (std::abs(to.x - from.x) > 32767 || std::abs(to.y - from.y) > 32767)) {
    // Ends further apart than 16 bits wrap in the runtime's arithmetic: what is drawn
    // is the service's choice, in the line's color.
    c.pixels = PixelRule::line_color;
    c.color = color == -1 ? s.text_color : static_cast<std::uint8_t>(color);
    c.may_overflow = true;
    return;
  }
  static NearLine near;
  std::fill(near.allowed.begin(), near.allowed.end(), 0);
  SegmentModel m;
  m.near = &near;
  model_draw_line(s, from, to, color, style, kind, m);
  if (m.clipped) {
    c.pixels = PixelRule::line_color;
    c.color = color == -1 ? s.text_color : static_cast<std::uint8_t>(color);
    c.near = &near;
    c.may_overflow = m.may_overflow;
  }
}

// Keeps the model's state from call to call, so a difference left by one call cannot hide in the
// next. The machine is borrowed and must outlive the driver.
class Driver {
 public:
  Driver(Machine& m, bool errors_end) : m_(m), errors_end_(errors_end) {}

  void call(Args& a);

 private:
  template <class Service, class Model>
  void run(Call& c, Service&& service, Model&& model);
  void compare(const Call& c, const std::optional<ProgramError>& error);

  Machine& m_;
  bool errors_end_;
  bool synced_ = false;
  ScreenState model_{};
  // Filled only for calls whose pixels may be left open.
  Pixels before_pixels_{};
};

template <class Service, class Model>
void Driver::run(Call& c, Service&& service, Model&& model) {
  // The model runs on its own copy of the state, kept beside the service's from the
  // start; only where the rules leave pixels open are the service's taken over.
  if (!synced_) {
    // Copied at the first call and not in the constructor, because the driver is made before
    // init_system has run.
    model_ = m_.screen.state;
    synced_ = true;
  }
  try {
    // Runs before the service because it also decides how the pixels are to be checked.
    model(model_);
  } catch (const ModelError& e) {
    c.expected = e.number;
  }
  const bool loose = c.pixels != PixelRule::exact || c.may_fill_up;
  // The picture before the call has to be saved now; the service is about to draw over it.
  if (loose) before_pixels_ = m_.screen.state.pixels;
  std::optional<ProgramError> error;
  try {
    service(m_.screen);
  } catch (const ProgramError& e) {
    error = e;
  } catch (const std::exception& e) {
    finding(std::string(c.name) + ": an exception other than the program's error: " + e.what());
  }
  compare(c, error);
  // Thrown again only after compare, so the state the error leaves is checked before the program
  // ends.
  if (error && errors_end_) throw *error;
}

// Where the rules leave the pixels open: each changed one within what they allow.
FUZZ_NO_COVERAGE void check_open_pixels(const Call& c, PixelRule rule, const Pixels& before, const Pixels& now) {
  for (std::size_t i = 0; i < now.size(); ++i) {
    const std::uint8_t was = before[i], is = now[i];
    if (was == is) continue;
    const bool allowed = rule == PixelRule::line_color
                             ? is == c.color && (c.near == nullptr || c.near->allowed[i] != 0)
                             : is == c.fill.paint && c.fill.reachable != nullptr && (*c.fill.reachable)[i] != 0;
    FUZZ_REQUIRE(allowed, std::string(c.name) + ": pixel (" + std::to_string(i % 320) + ", " + std::to_string(i / 320) +
                              ") became " + std::to_string(is) +
                              (rule == PixelRule::line_color ? ", not the line's color or away from the line"
                                                             : ", outside the fill"));
  }
}

void Driver::compare(const Call& c, const std::optional<ProgramError>& error) {
  const std::string_view name = c.name;
  const ScreenState& now = m_.screen.state;
  auto what = [&](const std::string& text) { return std::string(name) + text; };
  if (error) {
    const std::string_view place = error->place;
    FUZZ_REQUIRE(
        (place.starts_with(name) && place.substr(name.size()).starts_with(": ")) || place.starts_with("to_pixel: "),
        what(" raised an error placed elsewhere: " + error->place));
    FUZZ_REQUIRE(place.size() < 120, what(": an overlong place"));
  }
  const bool filled_up = c.may_fill_up && error && error->number == ErrorNumber::out_of_memory;
  const bool overflowed = c.may_overflow && error && error->number == ErrorNumber::overflow;
  if (!filled_up && !overflowed) {
    if (c.expected) {
      const std::string number = std::to_string(static_cast<int>(*c.expected));
      FUZZ_REQUIRE(error.has_value(), what(" went through where the rules name error " + number));
      FUZZ_REQUIRE(error->number == *c.expected,
                   what(" raised " + describe(*error) + " where the rules name error " + number));
    } else {
      FUZZ_REQUIRE(!error, what(" raised " + (error ? describe(*error) : "") + " in range"));
    }
  }
  if (c.window_scales && !error) {
    const WorldWindow& w = now.window;
    check_window_scale("x", w.x_min, w.x_max, w.x_scale, 319);
    check_window_scale("y", w.y_min, w.y_max, w.y_scale, 199);
    model_.window.x_scale = w.x_scale;
    model_.window.y_scale = w.y_scale;
  }
  const PixelRule rule = filled_up ? PixelRule::fill_subset : c.pixels;
  if (rule != PixelRule::exact) {
    check_open_pixels(c, rule, before_pixels_, now.pixels);
    model_.pixels = now.pixels;
  }
  if (const std::string d = first_difference(now, model_); !d.empty()) {
    finding(what((error ? " (after its error): " : ": ") + d));
  }
}

void Driver::call(Args& a) {
  FuzzedDataProvider& in = a.in;
  Call c;
  switch (in.ConsumeIntegralInRange(0, 15)) {
    case 0:
      c.name = "set_graphics_mode";
      run(
          c, [](Screen& s) { s.set_graphics_mode(); }, model_set_graphics_mode);
      break;
    case 1: {
      c.name = "set_text_mode";
      const int columns = in.ConsumeBool() ? (in.ConsumeBool() ? 80 : 40) : a.number(40, 80);
      const int rows = in.ConsumeBool() ? 25 : a.number(25, 25);
      run(
          c, [&](Screen& s) { s.set_text_mode(columns, rows); },
          [&](ScreenState& s) { model_set_text_mode(s, columns, rows); });
      break;
    }
    case 2:
      c.name = "clear_screen";
      run(
          c, [](Screen& s) { s.clear_screen(); },
          [](ScreenState& s) {
            if (s.mode == Mode::graphics) {
              s.pixels.fill(0);
              s.last_point = {160, 100};
            } else {
              s.cells.fill({0x20, 0x07});
            }
            s.cursor_row = s.cursor_column = 1;
          });
      break;
    case 3: {
      c.name = "move_cursor";
      const int row = a.number(1, 25);
      run(
          c, [&](Screen& s) { s.move_cursor(row); },
          [&](ScreenState& s) {
            if (row < 1 || row > 25) model_error(ErrorNumber::illegal_function_call);
            s.cursor_row = static_cast<std::uint8_t>(row);
          });
      break;
    }
    case 4: {
      c.name = "move_cursor";
      const int row = a.number(1, 25), column = a.number(1, m_.screen.state.columns);
      run(
          c, [&](Screen& s) { s.move_cursor(row, column); },
          [&](ScreenState& s) {
            if (row < 1 || row > 25 || column < 1 || column > s.columns)
              model_error(ErrorNumber::illegal_function_call);
            s.cursor_row = static_cast<std::uint8_t>(row);
            s.cursor_column = static_cast<std::uint8_t>(column);
          });
      break;
    }
    case 5: {
      c.name = "set_text_color";
      const int color = a.number(0, m_.screen.state.mode == Mode::graphics ? 255 : 31);
      run(
          c, [&](Screen& s) { s.set_text_color(color); }, [&](ScreenState& s) { model_set_text_color(s, color); });
      break;
    }
    case 6:
    case 7: {
      const bool line_end = in.ConsumeBool();
      c.name = line_end ? "print_line" : "print_text";
      const std::string text = a.bytes();
      run(
          c,
          [&](Screen& s) {
            if (line_end) {
              s.print_line(text);
            } else {
              s.print_text(text);
            }
          },
          [&](ScreenState& s) { model_print(s, text, line_end); });
      break;
    }
    case 8: {
      c.name = "blank_string";
      const bool line_end = in.ConsumeBool();
      const int n = in.ConsumeIntegralInRange(0, 7) == 0 ? a.number(0, 32767) : a.number(0, 120);
      run(
          c,
          [&](Screen& s) {
            const Caption blanks = Screen::blank_string(n);
            FUZZ_REQUIRE(blanks.size() == static_cast<std::size_t>(n) && blanks.find_first_not_of(' ') == Caption::npos,
                         "blank_string gave other than blanks");
            if (line_end) {
              s.print_line(blanks);
            } else {
              s.print_text(blanks);
            }
          },
          [&](ScreenState& s) {
            // No caption is longer than the runtime's strings, 32,767 bytes.
            if (n < 0 || n > 32767) model_error(ErrorNumber::illegal_function_call);
            model_print(s, std::string(static_cast<std::size_t>(n), ' '), line_end);
          });
      break;
    }
    case 9: {
      c.name = "draw_line";
      std::optional<Point> first;
      if (in.ConsumeIntegralInRange(0, 3) != 0) first = a.point();
      const Point second = a.point();
      const int color = a.number(0, 255);
      const auto style = in.ConsumeBool() ? solid : in.ConsumeIntegral<std::uint16_t>();
      // Any value of the kind's byte: the three kinds, and others the service refuses.
      const int kind =
          in.ConsumeIntegralInRange(0, 7) == 0 ? in.ConsumeIntegral<std::uint8_t>() : in.ConsumeIntegralInRange(0, 2);
      run(
          c, [&](Screen& s) { s.draw_line(first, second, color, style, static_cast<LineKind>(kind)); },
          [&](ScreenState& s) { model_line_call(c, s, first, second, color, style, kind); });
      break;
    }
    case 10: {
      c.name = "set_palette_entry";
      const int index = a.number(0, 255);
      const std::int32_t value = in.ConsumeBool()
                                     ? in.ConsumeIntegralInRange(0, 63) + 256 * in.ConsumeIntegralInRange(0, 63) +
                                           65536 * in.ConsumeIntegralInRange(0, 63)
                                     : in.ConsumeIntegral<std::int32_t>();
      run(
          c, [&](Screen& s) { s.set_palette_entry(index, value); },
          [&](ScreenState& s) { model_palette_entry(s, index, value); });
      break;
    }
    case 11:
      c.name = "reset_palette";
      run(
          c, [](Screen& s) { s.reset_palette(); }, [](ScreenState& s) { s.palette = default_palette; });
      break;
    case 12: {
      c.name = "set_world_window";
      const float x1 = a.real(), y1 = a.real(), x2 = a.real(), y2 = a.real();
      const bool y_down = in.ConsumeBool();
      run(
          c, [&](Screen& s) { s.set_world_window(x1, y1, x2, y2, y_down); },
          [&](ScreenState& s) {
            model_world_window(s, x1, y1, x2, y2, y_down);
            c.window_scales = true;
          });
      break;
    }
    case 13: {
      c.name = "fill_region";
      const Point start = a.point();
      const int paint = a.number(0, 255);
      const int border = in.ConsumeBool() ? paint : a.number(0, 255);
      c.may_fill_up = true;
      run(
          c, [&](Screen& s) { s.fill_region(start, paint, border); },
          [&](ScreenState& s) {
            c.fill = model_fill(s, start, paint, border);
            if (!c.fill.exact && c.fill.reachable != nullptr) c.pixels = PixelRule::fill_subset;
          });
      break;
    }
    case 14: {
      c.name = "draw_glyph";
      const int row = a.number(1, 25), column = a.number(1, m_.screen.state.columns);
      const auto byte = in.ConsumeIntegral<std::uint8_t>();
      run(
          c, [&](Screen& s) { s.draw_glyph(row, column, byte); },
          [&](ScreenState& s) { model_glyph(s, row, column, byte); });
      break;
    }
    case 15: {
      // A comb: up to 200 parallel lines a few pixels apart, each a call of its own. It
      // makes the pictures whose fills keep many runs waiting, which single calls
      // seldom build.
      const bool across = in.ConsumeBool();
      const int count = in.ConsumeIntegralInRange(1, 200), spacing = in.ConsumeIntegralInRange(1, 8);
      const int from = in.ConsumeIntegralInRange(-8, 327), start = in.ConsumeIntegralInRange(-8, 207),
                end = in.ConsumeIntegralInRange(-8, 207);
      const int color = a.number(0, 255);
      for (int i = 0; i < count; ++i) {
        Call line;
        line.name = "draw_line";
        const int at = from + i * spacing;
        const Point p = across ? Point(start, at) : Point(at, start), q = across ? Point(end, at) : Point(at, end);
        run(
            line, [&](Screen& s) { s.draw_line(p, q, color); },
            [&](ScreenState& s) { model_line_call(line, s, p, q, color, solid, 0); });
      }
      break;
    }
  }
}

}  // namespace
}  // namespace vespera

// Plays one input as a whole program, from init_system to the restored text screen, then checks
// the exit status, the report and the final text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vespera;
  // The provider takes integers from the end of the data and strings from its start, so the flags
  // are the last byte of the input.
  FuzzedDataProvider in(data, size);
  const auto flags = in.ConsumeIntegral<std::uint8_t>();
  const bool errors_end = (flags & 1) != 0;
  const bool raster = (flags & 6) == 6;  // drawing it as the hosts do is slow: now and then
  VirtualHost vh;
  Host host = vh.host();
  // On the heap, since the machine and the driver each hold whole pictures of 64,000 pixels.
  auto machine = std::make_unique<Machine>(host);
  Machine& m = *machine;
  auto driver = std::make_unique<Driver>(m, errors_end);
  Args args(in);
  std::optional<ProgramError> ended_by;
  int status = -1;
  try {
    status = run_program(m.system, [&] {
      m.system.init_system();
      try {
        // Stops when the input is used up; the provider would then go on giving the lowest value
        // of each range.
        for (int i = 0; i < max_calls && in.remaining_bytes() > 0; ++i) driver->call(args);
      } catch (const ProgramError& e) {
        // Kept for the checks below, then passed on so that run_program can report it and set the
        // status.
        ended_by = e;
        throw;
      }
      // What the hosts present: every state the calls can leave can be shown.
      if (!raster) return;
      static std::vector<std::uint32_t> argb(text_raster_width * text_raster_height);
      if (m.screen.state.mode == Mode::graphics) {
        // The drawing is only run; its result is not compared with anything.
        graphics_to_argb(m.screen.state, argb.data(), screen_width);
      } else {
        text_to_argb(m.screen.state, argb.data(), text_raster_width);
      }
    });
  } catch (const std::exception& e) {
    finding(std::string("an exception left the program: ") + e.what());
  }
  if (ended_by) {
    FUZZ_REQUIRE(status == 1, "an error ended with status " + std::to_string(status));
    // The expected report is two lines: the message for the number, turned into UTF-8, then the
    // place.
    const std::string report = cp437_to_utf8(error_message(ended_by->number)) + "\n" + ended_by->place + "\n";
    FUZZ_REQUIRE(vh.error_text() == report, "the report '" + vh.error_text() + "', not '" + report + "'");
  } else {
    FUZZ_REQUIRE(status == 0, "status " + std::to_string(status) + ": " + vh.error_text());
    FUZZ_REQUIRE(vh.error_text().empty(), "a report without an error: " + vh.error_text());
  }
  // The console the program leaves: the 80x25 text screen, as well-formed text.
  const ScreenState& end = m.screen.state;
  // Holds after an error as well as after a normal end, whatever mode the calls left.
  FUZZ_REQUIRE(end.mode == Mode::text && end.columns == 80 && end.rows == 25, "the display was not restored");
  const std::string& text = vh.final_text();
  FUZZ_REQUIRE(fuzz::valid_utf8(text), "the final text is not UTF-8");
  int lines = 0;
  for (const char ch : text) lines += ch == '\n' ? 1 : 0;
  // At most one line per screen row, and the last one must be ended too. A blank screen may give
  // no text at all.
  FUZZ_REQUIRE(lines <= 25 && (text.empty() || text.back() == '\n'),
               "the final text has " + std::to_string(lines) + " rows");
  return 0;
}
