// Palette entries, the world window and the region fill of the graphics mode.
#include <cmath>
#include <string>

#include "base/error.hpp"
#include "base/pace.hpp"
#include "host/host.hpp"
#include "screen/screen.hpp"

namespace vespera {

void Screen::set_palette_entry(int index, std::int32_t value) {
  if (value == -1) return;
  const auto v = static_cast<std::uint32_t>(value);
  const std::uint32_t r = v & 0xFF, g = (v >> 8) & 0xFF, b = (v >> 16) & 0xFF;
  if ((v >> 24) != 0 || r > 63 || g > 63 || b > 63) {
    raise_error(ErrorNumber::illegal_function_call, "set_palette_entry: value " + std::to_string(value));
  }
  state.palette[static_cast<std::uint8_t>(index & 0xFF)] = {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                                            static_cast<std::uint8_t>(b)};
  charge(cost::palette_entry);
}

void Screen::reset_palette() {
  state.palette = default_palette;
  charge(256 * cost::palette_entry);
}

void Screen::set_world_window(float x1, float y1, float x2, float y2, bool y_down) {
  if (state.mode != Mode::graphics) {
    raise_error(ErrorNumber::illegal_function_call, "set_world_window: not in the graphics mode");
  }
  if (x1 == x2 || y1 == y2) raise_error(ErrorNumber::illegal_function_call, "set_world_window: an empty window");
  WorldWindow& w = state.window;
  w.x_min = std::fmin(x1, x2);
  w.x_max = std::fmax(x1, x2);
  w.y_min = std::fmin(y1, y2);
  w.y_max = std::fmax(y1, y2);
  w.y_down = y_down;
  w.in_force = true;
  // 319 and 199 are the screen's widths in pixel steps; the quotients are formed in
  // extended precision and kept as doubles. These precisions are part of the show's
  // exact pixels (see to_pixel): keep them as they are.
  w.x_scale = static_cast<double>(319.0L / (static_cast<long double>(w.x_max) - w.x_min));
  w.y_scale = static_cast<double>(199.0L / (static_cast<long double>(w.y_max) - w.y_min));
  set_world_twin();
}

namespace {

// Round half to even, then keep the low 16 bits.
std::int16_t pixel_coordinate(long double v) {
  if (!std::isfinite(v)) raise_error(ErrorNumber::overflow, "to_pixel: coordinate is not a number");
  const long double r = std::fmod(std::nearbyint(v), 65536.0L);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::int32_t>(r) & 0xFFFF));
}

}  // namespace

PixelPoint Screen::to_pixel(Point p) {
  PixelPoint out{};
  const WorldWindow& w = state.window;
  if (w.in_force) {
    // World coordinates, mapped in 80-bit extended precision: subtract the corner, then
    // multiply by the stored double scale. The precision and this order are part of the
    // show's exact pixels: with the show's window, world x = 0 gives 159.4999... here
    // and so column 159, while in double the product rounds to 159.5 and then to 160.
    const long double x = p.real ? static_cast<long double>(p.fx) : static_cast<long double>(p.ix);
    const long double y = p.real ? static_cast<long double>(p.fy) : static_cast<long double>(p.iy);
    out.x = pixel_coordinate((x - w.x_min) * static_cast<long double>(w.x_scale));
    out.y = w.y_down
                ? pixel_coordinate((y - w.y_min) * static_cast<long double>(w.y_scale))
                : static_cast<std::int16_t>(-pixel_coordinate((y - w.y_max) * static_cast<long double>(w.y_scale)));
    state.window.last_x = static_cast<float>(x);
    state.window.last_y = static_cast<float>(y);
  } else if (p.real) {
    out = {pixel_coordinate(p.fx), pixel_coordinate(p.fy)};
  } else {
    out = {p.ix, p.iy};
  }
  state.last_point = out;
  return out;
}

void Screen::push_span(FillSpan span) {
  if (fill_count_ == fill_queue_capacity) {
    fill_head_ = fill_count_ = 0;
    raise_error(ErrorNumber::out_of_memory, "fill_region: the fill queue is full");
  }
  fill_queue_[(fill_head_ + fill_count_) % fill_queue_capacity] = span;
  ++fill_count_;
}

void Screen::scan_span(FillSpan span, std::uint8_t paint, std::uint8_t border) {
  charge(cost::fill_span);
  const int row = span.up ? span.row - 1 : span.row + 1;
  if (row < 0 || row >= screen_height) return;
  std::uint8_t* line = &state.pixel(0, row);
  const int end = span.first + span.length - 1;
  // Paints the pixels from x stepping by dx while they are not the border; returns
  // the count, and whether any of them was not the paint color before.
  auto paint_run = [&](int x, int dx, bool& changed) {
    int n = 0;
    for (; x >= 0 && x < screen_width && line[x] != border; x += dx, ++n) {
      if (line[x] != paint) changed = true;
      line[x] = paint;
    }
    fill_pixels_ += n;
    return n;
  };
  bool first_run = true;
  int column = span.first;
  for (;;) {
    while (column <= end && line[column] == border) ++column;
    if (column > end) return;
    const int a = column;
    bool changed = false;
    const int run = paint_run(a, +1, changed);
    const int last = a + run - 1;
    if (first_run) {
      first_run = false;
      bool left_changed = false;
      const int left = paint_run(a - 1, -1, left_changed);
      // The part left of the span looks back into the row it came from.
      if (left > 1 && left_changed) {
        push_span({static_cast<std::int16_t>(row), static_cast<std::int16_t>(a - left), static_cast<std::int16_t>(left),
                   !span.up});
      }
      if (changed || left_changed) {
        push_span({static_cast<std::int16_t>(row), static_cast<std::int16_t>(a - left),
                   static_cast<std::int16_t>(left + run), span.up});
      }
    } else if (changed) {
      push_span(
          {static_cast<std::int16_t>(row), static_cast<std::int16_t>(a), static_cast<std::int16_t>(run), span.up});
    }
    if (last < end) {
      column = last + 1;
      continue;
    }
    // A run beyond the span's right end looks back into the row it came from.
    if (last > end + 1) {
      push_span({static_cast<std::int16_t>(row), static_cast<std::int16_t>(end + 2),
                 static_cast<std::int16_t>(last - end - 1), !span.up});
    }
    return;
  }
}

void Screen::fill_region(Point start, int paint_color, int border_color) {
  if (state.mode != Mode::graphics) {
    raise_error(ErrorNumber::illegal_function_call, "fill_region: not in the graphics mode");
  }
  const PixelPoint s = to_pixel(start);
  if (s.x < 0 || s.x >= screen_width || s.y < 0 || s.y >= screen_height) return;
  const std::uint8_t paint = paint_color == -1 ? state.text_color : static_cast<std::uint8_t>(paint_color & 0xFF);
  const std::uint8_t border = border_color == -1 ? paint : static_cast<std::uint8_t>(border_color & 0xFF);
  std::uint8_t* line = &state.pixel(0, s.y);
  if (line[s.x] == border) return;
  fill_head_ = fill_count_ = 0;
  fill_pixels_ = 0;
  // The seed span: right from the start, then left of it.
  int right = s.x;
  for (; right < screen_width && line[right] != border; ++right) line[right] = paint;
  int left = s.x - 1;
  for (; left >= 0 && line[left] != border; --left) line[left] = paint;
  fill_pixels_ += right - left - 1;
  const FillSpan seed{s.y, static_cast<std::int16_t>(left + 1), static_cast<std::int16_t>(right - left - 1), false};
  push_span(seed);
  scan_span({seed.row, seed.first, seed.length, true}, paint, border);
  while (fill_count_ > 0) {
    const FillSpan next = fill_queue_[fill_head_];
    fill_head_ = (fill_head_ + 1) % fill_queue_capacity;
    --fill_count_;
    scan_span(next, paint, border);
  }
  charge(fill_pixels_ * cost::pixel);
}

}  // namespace vespera
