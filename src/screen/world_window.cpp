// Points to pixels: to_pixel, and the world window of real coordinates it maps through.
#include <cmath>

#include "base/error.hpp"
#include "screen/screen.hpp"

namespace vespera {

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

void Screen::set_world_twin() {
  const WorldWindow& w = state.window;
  if (!w.in_force) return;
  state.window.last_x = static_cast<float>(w.x_min + state.last_point.x / w.x_scale);
  state.window.last_y = static_cast<float>(w.y_down ? w.y_min + state.last_point.y / w.y_scale
                                                    : w.y_max - state.last_point.y / w.y_scale);
}

}  // namespace vespera
