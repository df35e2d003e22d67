// Lines: the rasteriser, clipping, styles, colors, rectangles and the last point.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "helpers.hpp"
#include "screen/lines.hpp"

namespace vespera {
namespace {

using Pixels = std::set<std::pair<int, int>>;

using test::graphics_screen;

// Gathers the pixels whose value is not 0, so a line drawn in color 0 would leave no trace here.
// The tests that use it draw in 1 or 9.
Pixels lit(const ScreenState& s) {
  Pixels out;
  for (int y = 0; y < screen_height; ++y)
    for (int x = 0; x < screen_width; ++x)
      if (s.pixel(x, y) != 0) out.insert({x, y});
  return out;
}

// Both ends are included; x0 greater than x1 gives an empty set.
Pixels row_pixels(int y, int x0, int x1) {
  Pixels out;
  for (int x = x0; x <= x1; ++x) out.insert({x, y});
  return out;
}

TEST(DrawLine, ThePixelsOfTheShowsLineRule) {
  struct Case {
    const char* what;
    Point a, b;
    int color;
    std::uint16_t style;
    LineKind kind;
    Pixels expected;  // empty with count > 0: only the count is checked
    std::size_t count;
  };
  Pixels rect_border;
  // The corners go in twice and the set keeps one of each: 2 * 11 + 2 * 6 - 4 = 30 pixels, the
  // count the box case expects.
  for (int x = 10; x <= 20; ++x) rect_border.insert({x, 10}), rect_border.insert({x, 15});
  for (int y = 10; y <= 15; ++y) rect_border.insert({10, y}), rect_border.insert({20, y});
  // 0xF0F0 is four bits on, four off, twice over, and repeats after 16 pixels: x 0-3, 8-11 and
  // 16-19 are lit, 12 in all. Twenty pixels end on a lit run, so the same set results when
  // counting from either end.
  Pixels styled = row_pixels(50, 0, 3);
  for (const auto& p : row_pixels(50, 8, 11)) styled.insert(p);
  for (const auto& p : row_pixels(50, 16, 19)) styled.insert(p);
  using enum LineKind;
  // A step to the next row comes once the exact line is a quarter pixel into it. On (0,0)-(4,1)
  // pixel 1 is at 0.25 and steps; on (0,0)-(5,1) it is at 0.2 and stays, and pixel 2 at 0.4 steps.
  // The partly visible filled box keeps x 0-1 and y 195-199, 10 pixels.
  const Case cases[] = {
      {"single point", {5, 5}, {5, 5}, 9, solid, line, {{5, 5}}, 1},
      {"(0,0)-(3,1)", {0, 0}, {3, 1}, 9, solid, line, {{0, 0}, {1, 1}, {2, 1}, {3, 1}}, 4},
      {"(3,1)-(0,0)", {3, 1}, {0, 0}, 9, solid, line, {{0, 0}, {1, 1}, {2, 1}, {3, 1}}, 4},
      {"(0,0)-(4,1): quarter threshold", {0, 0}, {4, 1}, 9, solid, line, {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}, 5},
      {"(0,0)-(5,1)", {0, 0}, {5, 1}, 9, solid, line, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}, 6},
      {"(0,0)-(1,3)", {0, 0}, {1, 3}, 9, solid, line, {{0, 0}, {1, 1}, {1, 2}, {1, 3}}, 4},
      {"diagonal", {0, 0}, {2, 2}, 9, solid, line, {{0, 0}, {1, 1}, {2, 2}}, 3},
      {"(-10,100)-(330,100)", {-10, 100}, {330, 100}, 9, solid, line, row_pixels(100, 0, 319), 320},
      {"clipped (-1,0)-(3,1) differs from the unclipped line",
       {-1, 0},
       {3, 1},
       9,
       solid,
       line,
       {{0, 0}, {1, 1}, {2, 1}, {3, 1}},
       4},
      {"wholly outside", {400, 10}, {500, 300}, 9, solid, line, {}, 0},
      {"box: the border of an 11x6 rectangle", {10, 10}, {20, 15}, 9, solid, box, rect_border, 30},
      {"filled box: all of it", {10, 10}, {20, 15}, 9, solid, filled_box, {}, 66},
      {"filled box wholly off screen", {-20, -20}, {-5, 50}, 9, solid, filled_box, {}, 0},
      {"filled box partly off screen", {-20, 195}, {1, 250}, 9, solid, filled_box, {}, 10},
      {"4 on 4 off on 20 pixels", {0, 50}, {19, 50}, 9, 0xF0F0, line, styled, 12},
      {"style pattern the other way round", {19, 50}, {0, 50}, 9, 0xF0F0, line, styled, 12},
  };
  for (const Case& c : cases) {
    Screen s = graphics_screen();
    s.draw_line(c.a, c.b, c.color, c.style, c.kind);
    const Pixels got = lit(s.state);
    EXPECT_EQ(got.size(), c.count) << c.what;
    if (!c.expected.empty()) {
      EXPECT_EQ(got, c.expected) << c.what;
    }
    // The last point is the second end as given, not as clipped: (500,300) for the line wholly
    // outside.
    EXPECT_EQ(s.state.last_point, (PixelPoint{c.b.ix, c.b.iy})) << c.what;
  }
}

TEST(DrawLine, ColorsAreTheirLowEightBits) {
  struct Case {
    int color;
    int written;
  };
  // 300 is 256 + 44 and writes 44; -2 writes 254. -1 is the exception: it selects the text color,
  // not 255.
  for (const Case c :
       {Case{1, 1}, Case{153, 153}, Case{255, 255}, Case{256, 0}, Case{300, 44}, Case{-2, 254}, Case{-1, 77}}) {
    Screen s = graphics_screen();
    s.set_text_color(77);
    // Starts from a value other than 0, so that the 0 written for color 256 can be told from no
    // write at all.
    s.state.pixel(7, 7) = 5;
    s.draw_line(Point{7, 7}, Point{7, 7}, c.color);
    EXPECT_EQ(s.state.pixel(7, 7), c.written) << c.color;
  }
}

TEST(DrawLine, RealPointsRoundHalfToEven) {
  struct Case {
    float x;
    std::int16_t px;
  };
  // Halves go to the even neighbour, and the result wraps to 16 bits: 70000 - 65536 = 4464.
  for (const Case c : {Case{2.5f, 2}, Case{3.5f, 4}, Case{-2.5f, -2}, Case{10.49f, 10}, Case{70000.0f, 4464}}) {
    Screen s = graphics_screen();
    EXPECT_EQ(s.to_pixel(Point::reals(c.x, 0.5f)), (PixelPoint{c.px, 0})) << c.x;
    // The conversion itself moves the last point, without any drawing.
    EXPECT_EQ(s.state.last_point, (PixelPoint{c.px, 0}));
  }
}

TEST(DrawLine, OmittedFirstPointStartsAtTheLastPoint) {
  Screen s = graphics_screen();
  s.draw_line(std::nullopt, Point{162, 100}, 9);
  // A new graphics screen has its last point at (160,100), so the line covers x 160 to 162. The
  // next one then starts from (162,100).
  EXPECT_EQ(lit(s.state), row_pixels(100, 160, 162));
  s.draw_line(std::nullopt, Point{162, 102}, 9);
  EXPECT_EQ(s.state.pixel(162, 102), 9);
}

TEST(DrawLine, Errors) {
  {
    Screen s;
    s.start_display();
    try {
      s.draw_line(Point{0, 0}, Point{1, 1}, 1);
      ADD_FAILURE() << "drew in text mode";
    } catch (const ProgramError& e) {
      EXPECT_EQ(e.number, ErrorNumber::illegal_function_call);
    }
  }
  {
    Screen s = graphics_screen();
    try {
      // The cast makes a kind that is none of line, box and filled_box.
      s.draw_line(Point{1, 2}, Point{3, 4}, 1, solid, static_cast<LineKind>(3));
      ADD_FAILURE() << "kind 3 drew";
    } catch (const ProgramError& e) {
      EXPECT_EQ(e.number, ErrorNumber::illegal_function_call);
      EXPECT_EQ(e.place, "draw_line: kind 3");
      EXPECT_EQ(s.state.last_point, (PixelPoint{3, 4})) << "both points were converted first";
      EXPECT_TRUE(lit(s.state).empty());
    }
  }
  {
    // Clipping 16-bit differences: a far end point overflows the runtime's division.
    Screen s = graphics_screen();
    try {
      s.draw_line(Point{-20000, -10000}, Point{300, 10299}, 1);
      ADD_FAILURE() << "no overflow";
    } catch (const ProgramError& e) {
      EXPECT_EQ(e.number, ErrorNumber::overflow);
    }
  }
}

TEST(ClipSegment, EdgesOneAtATimeWithRounding) {
  struct Case {
    Segment in;
    std::optional<Segment> out;
  };
  const Case cases[] = {
      {{{-1, 0}, {3, 1}}, Segment{{0, 0}, {3, 1}}},
      {{{3, 1}, {-1, 0}}, Segment{{0, 0}, {3, 1}}},  // the outside end moves, whichever it is
      {{{-10, 100}, {330, 100}}, Segment{{319, 100}, {0, 100}}},
      {{{-2, 0}, {2, 1}}, Segment{{0, 1}, {2, 1}}},  // 0.5 rounds away from zero
      {{{160, -100}, {160, 300}}, Segment{{160, 199}, {160, 0}}},
      {{{400, 10}, {500, 300}}, std::nullopt},
      {{{-5, -5}, {-1, 300}}, std::nullopt},
  };
  // The order of the ends counts in this comparison. A result may have them swapped against the
  // input, as (-10,100)-(330,100) gives (319,100) first.
  for (const Case& c : cases) EXPECT_EQ(clip_segment(c.in), c.out);
}

// The closed form of the rule: pixel i is (x1 + i, y1 + s floor(i m / n + 3/4)) for
// mostly horizontal lines, and the transpose for the others.
Pixels closed_form(int x1, int y1, int x2, int y2) {
  // Running left to right makes the result independent of which end came first; s then carries the
  // direction of y.
  if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2);
  const int n = x2 - x1, d = y2 - y1, m = std::abs(d), s = d >= 0 ? 1 : -1;
  Pixels out;
  if (m < n) {
    // The floor in whole numbers, scaled by 4n. The numerator is never negative, so division
    // truncates downwards, and the sign is applied afterwards. With n = 5, m = 1: i = 1 gives 19 /
    // 20 = 0, i = 2 gives 23 / 20 = 1.
    for (int i = 0; i <= n; ++i) out.insert({x1 + i, y1 + s * ((4 * i * m + 3 * n) / (4 * n))});
  } else if (m == 0) {
    // Here m is 0 and not less than n, so n is 0 too: a single point, kept away from the division
    // by 4m below.
    out.insert({x1, y1});
  } else {
    // Steep, vertical and exact diagonal lines step along y. For (0,0)-(1,3), i = 1 gives x = (4 +
    // 9) / 12 = 1.
    for (int i = 0; i <= m; ++i) out.insert({x1 + (4 * i * n + 3 * m) / (4 * m), y1 + s * i});
  }
  return out;
}

TEST(DrawLine, RandomSegmentsFollowTheClosedFormEitherWayRound) {
  std::mt19937 rng(1995);
  std::uniform_int_distribution<int> xs(0, 319), ys(0, 199);
  for (int i = 0; i < 3000; ++i) {
    const int x1 = xs(rng), y1 = ys(rng);
    // Many short ones too, where the threshold matters most.
    const int x2 = i % 2 ? xs(rng) : std::clamp(x1 + (xs(rng) % 9) - 4, 0, 319);
    // Even rounds stay within 4 pixels of the first point. The clamp keeps both ends on screen,
    // which the closed form needs because it knows no clipping.
    const int y2 = i % 2 ? ys(rng) : std::clamp(y1 + (ys(rng) % 9) - 4, 0, 199);
    // Separate screens, as pixels left by the first drawing would hide ones missing from the
    // second.
    Screen forward = graphics_screen(), backward = graphics_screen();
    forward.draw_line(Point{x1, y1}, Point{x2, y2}, 1);
    backward.draw_line(Point{x2, y2}, Point{x1, y1}, 1);
    const Pixels f = lit(forward.state);
    ASSERT_EQ(f, lit(backward.state)) << x1 << "," << y1 << " " << x2 << "," << y2;
    ASSERT_EQ(f, closed_form(x1, y1, x2, y2)) << x1 << "," << y1 << " " << x2 << "," << y2;
    ASSERT_TRUE(f.count({x1, y1}) && f.count({x2, y2})) << "both ends are written";
  }
}

}  // namespace
}  // namespace vespera
