// The color sweeps, on the pixels of the virtual host's screen.
#include <gtest/gtest.h>

#include <algorithm>

#include "scene_checks.hpp"

namespace vespera {
namespace {

using test::story_one_polls;
using test::VirtualMachine;

// The sweeps, each seen after its last line pair: the rows of its 13 colors along the
// edges where the last of its lines end, and that last pair on top of everything.
TEST(ColorSweeps, EachEndsInItsColorBandsWithItsLastLinesOnTop) {
  constexpr std::uint64_t before_sweeps = story_one_polls + 145 + 960;  // the party screen, the second story
  constexpr std::uint64_t pairs_per_sweep = 12 * 200;
  struct Sweep {
    bool shape_a;
    int base;
  };
  const Sweep sweeps[] = {{true, 16}, {false, 32}, {true, 48}, {false, 56}, {true, 72}, {false, 96}, {true, 16}};
  // The color of row Y is Y / 16 + base rounded half to even: these rows, then base + 0 to 12.
  struct Band {
    int first_row, last_row;
  };
  const Band bands[] = {{0, 8},     {9, 23},    {24, 40},   {41, 55},   {56, 72},   {73, 87},  {88, 104},
                        {105, 119}, {120, 136}, {137, 151}, {152, 168}, {169, 183}, {184, 199}};
  VirtualMachine vm;
  test::PollSnapshots shots;
  shots.screen = &vm.screen();
  for (std::uint64_t k = 1; k <= 7; ++k) shots.wanted[before_sweeps + k * pairs_per_sweep] = {};
  vm.m.system.poll_observer = &shots;
  vm.run([&](Machine& m) { test::run_scenes_until(m, "color_sweeps"); });
  ASSERT_EQ(vm.m.system.poll_count, before_sweeps + 7 * pairs_per_sweep);
  for (std::uint64_t k = 1; k <= 7; ++k) {
    const Sweep& sweep = sweeps[k - 1];
    const ScreenState& s = shots.wanted[before_sweeps + k * pairs_per_sweep];
    // The last X is 319: shape A's lines end at (0, Y) and (319, 199 - Y), shape B's
    // start from the opposite corners and end there too.
    for (int band = 0; band < 13; ++band) {
      for (int y = std::max(bands[band].first_row, 1); y <= std::min(bands[band].last_row, 198); ++y) {
        ASSERT_EQ(s.pixel(0, y), sweep.base + band) << "sweep " << k << ", left edge, row " << y;
        ASSERT_EQ(s.pixel(319, 199 - y), sweep.base + band) << "sweep " << k << ", right edge, row " << 199 - y;
      }
    }
    // The last pair, Y = 199: shape A draws the diagonal from (0, 199) to (319, 0) twice,
    // shape B the bottom and the top row.
    Screen last = test::graphics_screen();
    if (sweep.shape_a) {
      last.draw_line(Point{0, 199}, Point{319, 0}, 1);
    } else {
      last.draw_line(Point{319, 199}, Point{0, 199}, 1);
      last.draw_line(Point{0, 0}, Point{319, 0}, 1);
    }
    int on_top = 0;
    for (std::size_t i = 0; i < s.pixels.size(); ++i) {
      if (last.state.pixels[i] != 0) {
        ++on_top;
        ASSERT_EQ(s.pixels[i], sweep.base + 12) << "sweep " << k << ", pixel " << i % 320 << "," << i / 320;
      }
    }
    EXPECT_EQ(on_top, sweep.shape_a ? 320 : 640) << "sweep " << k;
  }
}

}  // namespace
}  // namespace vespera
