#include "screen/lines.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "base/error.hpp"
#include "base/pace.hpp"
#include "host/host.hpp"

namespace vespera {
namespace {

enum Outcode : unsigned { left = 1, right = 2, top = 4, bottom = 8 };

unsigned outcode(PixelPoint p) {
  unsigned c = 0;
  if (p.x < 0) c |= left;
  if (p.x > screen_width - 1) c |= right;
  if (p.y < 0) c |= top;
  if (p.y > screen_height - 1) c |= bottom;
  return c;
}

int significant_bits(std::int64_t v) {
  return static_cast<int>(std::bit_width(static_cast<std::uint64_t>(v < 0 ? -v : v)));
}

// The runtime divides 32 by 16 bits: a quotient that needs more than 15 bits overflows.
void check_division(std::int64_t dividend, std::int64_t divisor) {
  if (significant_bits(dividend) - significant_bits(divisor) >= 15) {
    raise_error(ErrorNumber::overflow, "draw_line: clipping " + std::to_string(dividend) + " / " +
                                           std::to_string(divisor) + " overflows 16 bits");
  }
}

// offset + R(along * delta / span), R rounding halves away from zero, formed as the
// runtime does: the whole part of delta / span, then twice the remainder times along
// divided again by span.
std::int16_t edge_coordinate(int offset, int along, std::int16_t delta, std::int16_t span) {
  check_division(delta, span);
  const std::int64_t remainder = delta % span;
  check_division(2 * remainder * along, span);
  const std::int64_t numerator = static_cast<std::int64_t>(along) * delta;
  const std::int64_t mag = (2 * std::llabs(numerator) + std::llabs(span)) / (2 * std::llabs(span));
  const std::int64_t rounded = (numerator < 0) != (span < 0) ? -mag : mag;
  return static_cast<std::int16_t>(offset + rounded);
}

}  // namespace

std::optional<Segment> clip_segment(Segment s) {
  PixelPoint p1 = s.a, p2 = s.b;
  // Every pass puts one end on an edge; a handful always suffice.
  for (int pass = 0; pass < 16; ++pass) {
    unsigned c1 = outcode(p1), c2 = outcode(p2);
    if ((c1 | c2) == 0) return Segment{p1, p2};
    if ((c1 & c2) != 0) return std::nullopt;
    if (c1 == 0) {
      std::swap(p1, p2);
      std::swap(c1, c2);
    }
    const auto dx = static_cast<std::int16_t>(p2.x - p1.x);
    const auto dy = static_cast<std::int16_t>(p2.y - p1.y);
    if ((c1 & (left | right)) != 0) {
      const int e = (c1 & left) != 0 ? 0 : screen_width - 1;
      p1 = {static_cast<std::int16_t>(e), edge_coordinate(p1.y, e - p1.x, dy, dx)};
    } else {
      const int e = (c1 & top) != 0 ? 0 : screen_height - 1;
      p1 = {edge_coordinate(p1.x, e - p1.y, dx, dy), static_cast<std::int16_t>(e)};
    }
  }
  return std::nullopt;
}

namespace {

// Writes the pixels of one clipped segment with the style pattern, which runs on.
std::int64_t draw_segment(ScreenState& s, Segment seg, std::uint8_t color, std::uint16_t& style) {
  const auto clipped = clip_segment(seg);
  if (!clipped) return 0;
  const Segment c = *clipped;
  if (style == 0xFFFF && c.a.y == c.b.y) {  // a solid horizontal line: one run of bytes
    const int x0 = std::min(c.a.x, c.b.x), x1 = std::max(c.a.x, c.b.x);
    std::memset(&s.pixel(x0, c.a.y), color, static_cast<std::size_t>(x1 - x0 + 1));
    return x1 - x0 + 1;
  }
  std::int64_t positions = 0;
  if (style == 0xFFFF) {  // solid: every position is written and the pattern stays as it is
    std::uint8_t* pixels = s.pixels.data();
    rasterise(c, [&](int x, int y) {
      ++positions;
      pixels[y * screen_width + x] = color;
    });
    return positions;
  }
  rasterise(c, [&](int x, int y) {
    ++positions;
    style = static_cast<std::uint16_t>(style << 1 | style >> 15);
    if ((style & 1) != 0) s.pixel(x, y) = color;
  });
  return positions;
}

}  // namespace

void Screen::draw_line(std::optional<Point> first, Point second, int color, std::uint16_t style, LineKind kind) {
  if (state.mode != Mode::graphics) {
    raise_error(ErrorNumber::illegal_function_call, "draw_line: not in the graphics mode");
  }
  const PixelPoint s = first ? to_pixel(*first) : state.last_point;
  const PixelPoint e = to_pixel(second);
  const std::uint8_t c = color == -1 ? state.text_color : static_cast<std::uint8_t>(color & 0xFF);
  std::int64_t pixels = 0;
  switch (kind) {
    case LineKind::line: pixels = draw_segment(state, {s, e}, c, style); break;
    case LineKind::box:
      pixels += draw_segment(state, {{s.x, e.y}, {e.x, e.y}}, c, style);
      pixels += draw_segment(state, {{s.x, s.y}, {e.x, s.y}}, c, style);
      pixels += draw_segment(state, {{e.x, s.y}, {e.x, e.y}}, c, style);
      pixels += draw_segment(state, {{s.x, s.y}, {s.x, e.y}}, c, style);
      break;
    case LineKind::filled_box: {
      const int x0 = std::max<int>(std::min(s.x, e.x), 0), x1 = std::min<int>(std::max(s.x, e.x), screen_width - 1);
      const int y0 = std::max<int>(std::min(s.y, e.y), 0), y1 = std::min<int>(std::max(s.y, e.y), screen_height - 1);
      for (int y = y0; x0 <= x1 && y <= y1; ++y) {
        std::memset(&state.pixel(x0, y), c, static_cast<std::size_t>(x1 - x0 + 1));
        pixels += x1 - x0 + 1;
      }
      break;
    }
    default:
      raise_error(ErrorNumber::illegal_function_call, "draw_line: kind " + std::to_string(static_cast<int>(kind)));
  }
  charge(cost::line + pixels * cost::pixel);
}

}  // namespace vespera
