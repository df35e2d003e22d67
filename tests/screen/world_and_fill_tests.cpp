// Palette entries, the world window and the region fill.
#include <gtest/gtest.h>

#include <queue>
#include <random>

#include "base/error.hpp"
#include "helpers.hpp"

namespace vespera {
namespace {

using test::graphics_screen;

// Returns the number of the error that f raises. If nothing is raised the test is marked as
// failed, and the value returned is only there to give the caller something to compare.
ErrorNumber error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const ProgramError& e) {
    return e.number;
  }
  ADD_FAILURE() << "no error";
  return ErrorNumber::type_mismatch;
}

TEST(PaletteEntry, PackedValues) {
  Screen s = graphics_screen();
  // Red is the lowest byte, green the next and blue the third, each from 0 to 63.
  s.set_palette_entry(1, 63 + 256 * 63);
  EXPECT_EQ(s.state.palette[1], (Rgb{63, 63, 0}));
  // The value -1 is accepted and leaves the entry as it is.
  s.set_palette_entry(1, -1);
  EXPECT_EQ(s.state.palette[1], (Rgb{63, 63, 0}));
  // Indexes wrap around at 256: 257 means entry 1, and -1 below means entry 255.
  s.set_palette_entry(257, 63);
  EXPECT_EQ(s.state.palette[1], (Rgb{63, 0, 0}));
  s.set_palette_entry(-1, 65536 * 5);
  EXPECT_EQ(s.state.palette[255], (Rgb{0, 0, 5}));
  // 64 is one too much for the red part, and 1 << 24 sets a bit above the three color bytes.
  EXPECT_EQ(error_of([&] { s.set_palette_entry(1, 64); }), ErrorNumber::illegal_function_call);
  EXPECT_EQ(error_of([&] { s.set_palette_entry(1, 1 << 24); }), ErrorNumber::illegal_function_call);
  EXPECT_EQ(s.state.palette[1], (Rgb{63, 0, 0})) << "unchanged by the errors";
  s.state.pixel(3, 3) = 1;
  s.reset_palette();
  EXPECT_EQ(s.state.palette, default_palette);
  EXPECT_EQ(s.state.pixel(3, 3), 1) << "pixels are not touched";
}

TEST(WorldWindow, TheShowsWindowMapsOntoTheWholeScreen) {
  struct Case {
    float x, y;
    bool y_down;
    PixelPoint pixel;
  };
  // The window is 2.5 wide and 2 high, mapped onto x 0 to 319 and y 0 to 199. World x 1.0 is 2.25
  // from the left edge, and 2.25 / 2.5 * 319 = 287.1 gives pixel 287. With y up, 0.5 is 0.5 below
  // the top, and 0.5 / 2 * 199 = 49.75 gives row 50.
  const Case cases[] = {
      {-1.25f, -1.0f, true, {0, 0}},  {1.25f, 1.0f, true, {319, 199}},  {1.0f, 0.0f, true, {287, 100}},
      {-1.0f, 0.0f, true, {32, 100}}, {0.0f, 0.5f, true, {159, 149}},   {0.0f, 0.0f, true, {159, 100}},
      {0.0f, 0.5f, false, {159, 50}}, {-1.25f, -1.0f, false, {0, 199}},
  };
  for (const Case& c : cases) {
    Screen s = graphics_screen();
    s.set_world_window(-1.25f, -1.0f, 1.25f, 1.0f, c.y_down);
    EXPECT_EQ(s.to_pixel(Point::reals(c.x, c.y)), c.pixel) << c.x << "," << c.y << (c.y_down ? " down" : " up");
    Screen swapped = graphics_screen();
    // Opposite corners may come in either order. The window is the same, not a mirrored one.
    swapped.set_world_window(1.25f, 1.0f, -1.25f, -1.0f, c.y_down);
    EXPECT_EQ(swapped.to_pixel(Point::reals(c.x, c.y)), c.pixel) << "corners in the other order";
  }
  Screen s = graphics_screen();
  s.set_world_window(-1.25f, -1.0f, 1.25f, 1.0f, true);
  EXPECT_EQ(s.to_pixel(Point{1, 0}), (PixelPoint{287, 100})) << "integer points are world points too";
}

TEST(WorldWindow, ClearingKeepsItAndModeSwitchesCancelIt) {
  Screen s = graphics_screen();
  s.set_world_window(-1.25f, -1.0f, 1.25f, 1.0f, true);
  s.clear_screen();
  EXPECT_TRUE(s.state.window.in_force);
  EXPECT_EQ(s.state.last_point, (PixelPoint{160, 100}));
  // The last point is kept in world units too and follows the reset to the centre: 160 / 319 * 2.5
  // - 1.25 is about 0.0039.
  EXPECT_NEAR(s.state.window.last_x, 0.0039, 0.0001);
  s.set_graphics_mode();  // already in the mode: nothing happens
  EXPECT_TRUE(s.state.window.in_force);
  // It takes a real change of mode to cancel the window, hence the way through text and back.
  // After it, points are plain pixels again.
  s.set_text_mode(40, 25);
  s.set_graphics_mode();
  EXPECT_FALSE(s.state.window.in_force);
  EXPECT_EQ(s.to_pixel(Point{1, 0}), (PixelPoint{1, 0}));
  // Both corners have x 1, so the window would have no width to map.
  EXPECT_EQ(error_of([&] { s.set_world_window(1, 0, 1, 1, true); }), ErrorNumber::illegal_function_call);
  s.set_text_mode(80, 25);
  EXPECT_EQ(error_of([&] { s.set_world_window(0, 0, 1, 1, true); }), ErrorNumber::illegal_function_call);
  EXPECT_EQ(error_of([&] { s.fill_region(Point{1, 1}, 1, 1); }), ErrorNumber::illegal_function_call);
}

int count(const ScreenState& s, std::uint8_t color) {
  int n = 0;
  for (const std::uint8_t p : s.pixels) n += p == color ? 1 : 0;
  return n;
}

TEST(FillRegion, PaintsUpToTheBorder) {
  {
    Screen s = graphics_screen();
    s.draw_line(Point{10, 10}, Point{20, 15}, 7, solid, LineKind::box);
    s.fill_region(Point{15, 12}, 7, 7);
    // The outline spans 11 by 6 pixels, and with its inside painted in the same color that makes
    // 66.
    EXPECT_EQ(count(s.state, 7), 66) << "the inside of the outline and the outline";
  }
  {
    // A diamond of diagonal lines: diagonal steps do not let a four-way fill through.
    Screen s = graphics_screen();
    s.draw_line(Point{100, 50}, Point{150, 100}, 9);
    s.draw_line(Point{150, 100}, Point{100, 150}, 9);
    s.draw_line(Point{100, 150}, Point{50, 100}, 9);
    s.draw_line(Point{50, 100}, Point{100, 50}, 9);
    s.fill_region(Point{100, 100}, 9, 9);
    EXPECT_EQ(s.state.pixel(0, 0), 0);
    EXPECT_EQ(s.state.pixel(100, 100), 9);
    // One pixel above the top corner of the diamond, where a leak would show.
    EXPECT_EQ(s.state.pixel(100, 49), 0);
  }
  {
    Screen s = graphics_screen();
    s.state.pixel(5, 5) = 3;
    s.fill_region(Point{5, 5}, 3, 3);
    EXPECT_EQ(count(s.state, 3), 1) << "a start on the border paints nothing";
    s.fill_region(Point{-1, 5}, 3, 3);
    s.fill_region(Point{5, 200}, 3, 3);
    EXPECT_EQ(count(s.state, 3), 1) << "a start outside the screen paints nothing";
    // Clearing the one colored pixel leaves no border anywhere, so the same call now covers all
    // 320 * 200 pixels.
    s.state.pixel(5, 5) = 0;
    s.fill_region(Point{5, 5}, 3, 3);
    EXPECT_EQ(count(s.state, 3), 64000) << "the whole empty screen";
  }
  {
    // Pockets in column 319 reached only from the row above or below.
    Screen s = graphics_screen();
    for (int y = 0; y < 200; y += 2) s.state.pixel(318, y) = 5;
    s.draw_line(Point{317, 0}, Point{317, 199}, 5);
    for (int y = 1; y < 200; y += 2) s.state.pixel(318, y) = 5;
    for (int y = 0; y < 200; y += 4) s.state.pixel(318, y) = 0;  // openings into column 319, then sealed
    s.state.pixel(318, 0) = 5;
    // Column 317 is closed, so from here the fill can only go up and down the right edge, through
    // runs of one pixel, or of two where column 318 is open.
    s.fill_region(Point{319, 100}, 5, 5);
    for (int y = 0; y < 200; ++y) EXPECT_EQ(s.state.pixel(319, y), 5) << y;
  }
}

TEST(FillRegion, WithAnotherPaintColorItStopsAtWhatIsAlreadyPainted) {
  Screen s = graphics_screen();
  s.draw_line(Point{10, 10}, Point{100, 100}, 4, solid, LineKind::box);
  // This line of the paint color crosses the whole inside of the box, from x 11 to 99, and cuts it
  // in two. The fill starts below it and treats it as already painted.
  for (int x = 11; x < 100; ++x) s.state.pixel(x, 50) = 6;
  s.fill_region(Point{50, 70}, 6, 4);
  EXPECT_EQ(s.state.pixel(50, 99), 6);
  EXPECT_EQ(s.state.pixel(50, 51), 6);
  EXPECT_EQ(s.state.pixel(50, 49), 0) << "the rows above row 50 keep their colors";
  Screen same = graphics_screen();
  same.draw_line(Point{9, 9}, Point{21, 21}, 4, solid, LineKind::box);
  // The filled box covers exactly the inside of the border, 10 to 20 each way, so the fill finds
  // nothing left to paint.
  same.draw_line(Point{10, 10}, Point{20, 20}, 6, solid, LineKind::filled_box);
  const auto before = same.state.pixels;
  same.fill_region(Point{15, 15}, 6, 4);
  EXPECT_EQ(same.state.pixels, before) << "a region already of the paint color changes nothing";
}

// A fill's queue holds the runs it has painted and not yet looked beyond. Here every
// odd row is 160 runs of one pixel between border pixels, every even row open: a fill
// that starts on an open row queues all 160 runs above it and all 160 below at once.
TEST(FillRegion, AFullSpanQueueIsErrorSevenAndWhatWasPaintedStays) {
  // The first picture has 160 runs waiting at once and the second would have 320. The capacity has
  // to lie between them, or one of the two outcomes is no longer tested.
  static_assert(Screen::fill_queue_capacity > 161 && Screen::fill_queue_capacity < 321,
                "the pictures below are made for a queue of this size");
  const auto combed = [] {
    Screen s = graphics_screen();
    for (int y = 1; y < screen_height; y += 2)
      for (int x = 1; x < screen_width; x += 2) s.state.pixel(x, y) = 4;
    return s;
  };
  {
    // Started on the top row, only the 160 runs below it wait at once: it fits.
    Screen s = combed();
    s.fill_region(Point{0, 0}, 4, 4);
    EXPECT_EQ(count(s.state, 0), 0) << "all of it painted";
  }
  Screen s = combed();
  try {
    // Row 100 is even and therefore open from edge to edge, with a combed row on either side.
    s.fill_region(Point{0, 100}, 4, 4);
    ADD_FAILURE() << "320 waiting runs fitted";
  } catch (const ProgramError& e) {
    EXPECT_EQ(e.number, ErrorNumber::out_of_memory);
    EXPECT_EQ(e.place, "fill_region: the fill queue is full");
  }
  // A failed fill is not undone, so the pixels painted before the error stay on the screen.
  for (int x = 0; x < screen_width; ++x) EXPECT_EQ(s.state.pixel(x, 100), 4) << "the start's row stays painted";
  EXPECT_EQ(s.state.pixel(0, 99), 4) << "and the first runs above it";
  EXPECT_EQ(s.state.pixel(0, 0), 0) << "the fill stopped before the top";
}

// What a four-way fill must paint: the non-border pixels connected to the start.
std::vector<bool> connected(const ScreenState& s, int sx, int sy, std::uint8_t border) {
  std::vector<bool> seen(64000, false);
  if (s.pixel(sx, sy) == border) return seen;
  std::queue<std::pair<int, int>> q;
  q.push({sx, sy});
  seen[sy * 320 + sx] = true;
  while (!q.empty()) {
    // The pair is copied before pop, since a reference into the queue would dangle after it.
    const auto [x, y] = q.front();
    q.pop();
    const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& step : d) {
      const int nx = x + step[0], ny = y + step[1];
      // The bounds come first because the index and the pixel read after them are valid only on
      // the screen.
      if (nx < 0 || nx >= 320 || ny < 0 || ny >= 200 || seen[ny * 320 + nx] || s.pixel(nx, ny) == border) continue;
      // Marking a pixel when it is queued, not when it is taken out, keeps it from being queued
      // twice.
      seen[ny * 320 + nx] = true;
      q.push({nx, ny});
    }
  }
  return seen;
}

TEST(FillRegion, RandomOutlinesAreFilledExactlyFourWayConnected) {
  // The fixed seed makes a failing round come back when the same build runs again.
  std::mt19937 rng(95);
  // Line ends may lie up to 20 pixels outside the screen, so clipped lines take part too, while
  // the specks and the start stay inside.
  std::uniform_int_distribution<int> xs(-20, 340), ys(-20, 220), sx(0, 319), sy(0, 199);
  for (int round = 0; round < 150; ++round) {
    Screen s = graphics_screen();
    const int lines = 3 + round % 40;
    for (int i = 0; i < lines; ++i) s.draw_line(Point{xs(rng), ys(rng)}, Point{xs(rng), ys(rng)}, 12);
    // Specks in colors 1 to 5 are not border, so the fill must paint over them. One that lands on
    // a line opens a gap in it.
    for (int i = 0; i < 30; ++i) s.state.pixel(sx(rng), sy(rng)) = static_cast<std::uint8_t>(1 + i % 5);
    const int x = sx(rng), y = sy(rng);
    // The expected area and the old pixels must both be taken before the fill changes the screen.
    const auto expected = connected(s.state, x, y, 12);
    const auto before = s.state.pixels;
    s.fill_region(Point{x, y}, 12, 12);
    for (int i = 0; i < 64000; ++i) {
      const std::uint8_t want = expected[i] ? 12 : before[i];
      ASSERT_EQ(s.state.pixels[i], want) << "round " << round << " pixel " << i % 320 << "," << i / 320;
    }
  }
}

}  // namespace
}  // namespace vespera
