// The fill of a region up to a border color, span by span through a fixed queue.
#include "base/error.hpp"
#include "base/pace.hpp"
#include "screen/screen.hpp"

namespace vespera {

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
