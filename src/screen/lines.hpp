#pragma once
// Lines: clipping to the screen rectangle in the 16-bit arithmetic of the show's
// runtime, and the quarter-threshold rasteriser. Pure functions, used by draw_line.
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "screen/screen.hpp"

namespace vespera {

struct Segment {
  PixelPoint a{}, b{};
  friend bool operator==(const Segment&, const Segment&) = default;
};

// The segment clipped to x 0-319, y 0-199, edge by edge; nothing when it is invisible.
// Raises error 6 where the runtime's 16-bit divisions would overflow.
std::optional<Segment> clip_segment(Segment s);

// Calls plot(x, y) for each pixel of a segment inside the screen, in drawing order
// (left to right; a vertical line from its first end). The minor coordinate moves on
// as soon as the exact line is a quarter of a pixel past the current one.
template <class Plot>
void rasterise(Segment s, Plot&& plot) {
  int x1 = s.a.x, y1 = s.a.y, x2 = s.b.x, y2 = s.b.y;
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const int n = x2 - x1, d = y2 - y1, m = std::abs(d), step = d >= 0 ? 1 : -1;
  int x = x1, y = y1;
  if (n == 0) {  // vertical, a single point included
    for (int i = 0; i <= m; ++i, y += step) plot(x, y);
  } else if (m < n) {  // mostly horizontal
    int e = 4 * m - n;
    for (int i = 0; i <= n; ++i, ++x) {
      plot(x, y);
      if (e >= 0) {
        e += 4 * (m - n);
        y += step;
      } else {
        e += 4 * m;
      }
    }
  } else {  // mostly vertical, diagonals included
    int e = 4 * n - m;
    for (int i = 0; i <= m; ++i, y += step) {
      plot(x, y);
      if (e >= 0) {
        e += 4 * (n - m);
        ++x;
      } else {
        e += 4 * n;
      }
    }
  }
}

}  // namespace vespera
