#pragma once
// Where the picture goes in a window: the largest 4:3 rectangle, centred.
// 320x200 pixels are 1.2 times taller than wide on the monitor the show was made for.

namespace vespera {

// The window's size when it opens: three times the screen's 320 pixels across, at 4:3.
inline constexpr int first_window_width = 960;
inline constexpr int first_window_height = 720;

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

constexpr Rect fit_4_3(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  int w = width, h = width * 3 / 4;
  if (h > height) {
    h = height;
    w = height * 4 / 3;
  }
  return {(width - w) / 2, (height - h) / 2, w, h};
}

// The integer factor of the nearest-neighbour pre-scale of "sharp bilinear": as large
// as fits in the target, at least 1; the rest of the way is linear.
constexpr int prescale_factor(int source, int target) { return target / source > 1 ? target / source : 1; }

}  // namespace vespera
