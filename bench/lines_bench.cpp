// draw_line on the show's kind of lines, beside a memset of as many bytes.
#include <benchmark/benchmark.h>

#include <cstring>

#include "screen/screen.hpp"

namespace vespera {
namespace {

Screen graphics_screen() {
  Screen s;
  s.start_display();
  s.set_graphics_mode();
  return s;
}

// The pixels of the opening frame's 82 diagonals: one per column of each.
std::int64_t opening_frame_pixels() {
  std::int64_t pixels = 0;
  for (int i = 32; i <= 72; ++i) pixels += 2 * ((319 - i) - i + 1);
  return pixels;
}

void report_pixels(benchmark::State& state, std::int64_t pixels) {
  state.counters["ns_per_pixel"] =
      benchmark::Counter(static_cast<double>(pixels) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(pixels * state.iterations());
}

// The opening frame's 82 diagonals, and a sweep-like fan of full-screen lines.
void BM_DrawLine_OpeningFrame(benchmark::State& state) {
  Screen s = graphics_screen();
  const std::int64_t pixels = opening_frame_pixels();
  for (auto _ : state) {
    for (int i = 32; i <= 72; ++i) {
      s.draw_line(Point{i, 199 - i}, Point{319 - i, i}, i);
      s.draw_line(Point{i, i}, Point{319 - i, 199 - i}, i);
    }
    benchmark::ClobberMemory();
  }
  report_pixels(state, pixels);
}
BENCHMARK(BM_DrawLine_OpeningFrame);

void BM_DrawLine_Fan(benchmark::State& state) {
  Screen s = graphics_screen();
  std::int64_t pixels = 0;
  for (int x = 0; x < 320; x += 4) pixels += 320;  // mostly horizontal: one pixel per column
  for (auto _ : state) {
    for (int x = 0; x < 320; x += 4) s.draw_line(Point{0, x * 199 / 319}, Point{319, 199 - x * 199 / 319}, x);
    benchmark::ClobberMemory();
  }
  report_pixels(state, pixels);
}
BENCHMARK(BM_DrawLine_Fan);

void BM_Memset_SameBytes(benchmark::State& state) {
  Screen s = graphics_screen();
  const std::int64_t pixels = opening_frame_pixels();
  for (auto _ : state) {
    std::int64_t left = pixels;
    std::uint8_t color = 1;
    while (left > 0) {
      const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, 320 - 64));
      std::memset(&s.state.pixels[static_cast<std::size_t>(color) * 64], color, n);
      left -= static_cast<std::int64_t>(n);
      ++color;
    }
    benchmark::ClobberMemory();
  }
  report_pixels(state, pixels);
}
BENCHMARK(BM_Memset_SameBytes);

// One redraw of a 20-glyph caption, the show's commonest work.
void BM_CaptionRedraw20(benchmark::State& state) {
  Screen s = graphics_screen();
  for (auto _ : state) {
    s.move_cursor(13, 11);
    s.print_line("THe F¡RST 64K ¡NTRo "_cp);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CaptionRedraw20);

}  // namespace
}  // namespace vespera
