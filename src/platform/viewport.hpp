#pragma once
// Where the picture goes in a window, and how it is scaled there. 320x200 pixels are
// 1.2 times taller than wide on the monitor the show was made for: a 4:3 picture; with
// square pixels the same screen is 8:5 (and so is the 640x400 text raster).
#include <cstdint>

namespace vespera {

// The window's size when it opens: three times the screen's 320 pixels across, at 4:3.
inline constexpr int first_window_width = 960;
inline constexpr int first_window_height = 720;

// How the picture (320x200, or the 640x400 text raster) is scaled into the window.
enum class Scaling : std::uint8_t {
  sharp,    // nearest to a whole multiple, then linear the rest of the way: crisp, fills the window
  nearest,  // whole multiples only: every pixel a block of one size, with a border
  smooth,   // linear all the way
};

// The shape of the picture: 4:3 as the show was seen on a CRT, or square pixels (8:5).
enum class Aspect : std::uint8_t { four_three, square };

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The largest rectangle of aspect num:den in the window, centred.
constexpr Rect fit_aspect(int width, int height, int num, int den) {
  if (width <= 0 || height <= 0) return {};
  int w = width, h = width * den / num;
  if (h > height) {
    h = height;
    w = height * num / den;
  }
  return {(width - w) / 2, (height - h) / 2, w, h};
}

constexpr Rect fit_4_3(int width, int height) { return fit_aspect(width, height, 4, 3); }

// The integer factor of the nearest-neighbour pre-scale of "sharp bilinear": as large
// as fits in the target, at least 1; the rest of the way is linear.
constexpr int prescale_factor(int source, int target) { return target / source > 1 ? target / source : 1; }

// Where a picture of source_w x source_h pixels is drawn in a window of width x height.
// The nearest look keeps whole multiples of each axis inside the aspect's rectangle (the
// same multiple on both with square pixels), centred, at least one to one.
constexpr Rect picture_rect(int width, int height, int source_w, int source_h, Scaling scaling, Aspect aspect) {
  const Rect fit = aspect == Aspect::four_three ? fit_aspect(width, height, 4, 3) : fit_aspect(width, height, 8, 5);
  if (scaling != Scaling::nearest || fit.w == 0) return fit;
  int kx = prescale_factor(source_w, fit.w), ky = prescale_factor(source_h, fit.h);
  if (aspect == Aspect::square) kx = ky = kx < ky ? kx : ky;
  const int w = source_w * kx, h = source_h * ky;
  return {(width - w) / 2, (height - h) / 2, w, h};
}

}  // namespace vespera
