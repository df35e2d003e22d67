#pragma once
// Where the picture goes in a window. The largest rectangle of the picture's shape,
// centred: 4:3 as the show was seen (320x200 pixels are 1.2 times taller than wide on
// the monitor it was made for), or 8:5 for square pixels; with whole multiples only,
// the largest on each axis that fits that rectangle.
#include "platform/player_settings.hpp"

namespace vespera {

// The window's size when it opens is a whole multiple of this (--scale, 3 by default):
// the screen's 320 pixels across, at 4:3.
inline constexpr int window_step_width = 320;
inline constexpr int window_step_height = 240;

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  constexpr bool empty() const { return w <= 0 || h <= 0; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The smallest rectangle holding both; an empty one adds nothing.
constexpr Rect bounding(const Rect& a, const Rect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  const int x0 = a.x < b.x ? a.x : b.x, y0 = a.y < b.y ? a.y : b.y;
  const int x1 = a.x + a.w > b.x + b.w ? a.x + a.w : b.x + b.w, y1 = a.y + a.h > b.y + b.h ? a.y + a.h : b.y + b.h;
  return {x0, y0, x1 - x0, y1 - y0};
}

// The largest w:h rectangle in the window, centred.
constexpr Rect fit_shape(int width, int height, int shape_w, int shape_h) {
  if (width <= 0 || height <= 0) return {};
  int w = width, h = width * shape_h / shape_w;
  if (h > height) {
    h = height;
    w = height * shape_w / shape_h;
  }
  return {(width - w) / 2, (height - h) / 2, w, h};
}

constexpr Rect fit_4_3(int width, int height) { return fit_shape(width, height, 4, 3); }

// The integer factor of the nearest-neighbour pre-scale of "sharp bilinear": as large
// as fits in the target, at least 1; the rest of the way is linear.
constexpr int prescale_factor(int source, int target) { return target / source > 1 ? target / source : 1; }

// Where a picture of source_w x source_h goes in a window of width x height.
constexpr Rect place_picture(int width, int height, int source_w, int source_h, Scaling scaling, Aspect aspect) {
  // Both pictures (320x200 and the 640x400 text raster) are 8:5 in square pixels.
  const Rect area = aspect == Aspect::four_three ? fit_4_3(width, height) : fit_shape(width, height, 8, 5);
  if (scaling != Scaling::nearest || area.w <= 0) return area;
  int sx = prescale_factor(source_w, area.w), sy = prescale_factor(source_h, area.h);
  if (aspect == Aspect::square) sx = sy = sx < sy ? sx : sy;
  const int w = source_w * sx, h = source_h * sy;
  return {(width - w) / 2, (height - h) / 2, w, h};
}

}  // namespace vespera
