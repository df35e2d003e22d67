// The window's picture without a window: what changed since the screen was shown, where
// the picture goes for each look, and the CPU scaler against the looks' definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "helpers.hpp"
#include "platform/picture_scaler.hpp"
#include "platform/shown_screen.hpp"
#include "platform/viewport.hpp"
#include "screen/raster.hpp"

namespace vespera {
namespace {

// Follows a screen on its way to the window's pixels: take_changes reports the area that differs
// from the last call, place_picture chooses the destination rectangle, and PictureScaler fills it
// from palette indices or from ready colors. The scaler is compared with reference, a slow drawing
// of the same look in real numbers, over pictures of random pixels. A scaler is configured with
// the source size, destination, target size and look before it draws, and the border outside the
// destination is drawn by a call of its own. Redrawing only the changed parts has to end in the
// same pixels as drawing everything.
TEST(ShownScreen, ReportsThePartThatChangedAndNothingWhenNothingDid) {
  Screen s = test::graphics_screen();
  ShownScreen shown;
  EXPECT_EQ(shown.take_changes(s.state), Area::whole(320, 200)) << "nothing shown yet";
  EXPECT_TRUE(shown.take_changes(s.state).empty()) << "the same screen again";

  // An Area holds its first and last column and row, both included, so one changed pixel gives
  // {10, 57, 10, 57}.
  s.state.pixel(10, 57) = 3;
  EXPECT_EQ(shown.take_changes(s.state), (Area{10, 57, 10, 57}));
  s.state.pixel(10, 57) = 3;
  EXPECT_TRUE(shown.take_changes(s.state).empty()) << "the same value written again";
  // Scattered changes are joined into one box around them: columns 0 to 319 and rows 20 to 140.
  // The pixel at (5, 60) lies inside it already and adds nothing.
  s.state.pixel(319, 20) = 1;
  s.state.pixel(0, 140) = 1;
  s.state.pixel(5, 60) = 9;
  EXPECT_EQ(shown.take_changes(s.state), (Area{0, 20, 319, 140}));
  s.draw_line(Point(100, 10), Point(120, 30), 44);
  EXPECT_EQ(shown.take_changes(s.state), (Area{100, 10, 120, 30}));

  s.set_palette_entry(3, 0x3F);  // what index 3 looks like, wherever it is
  EXPECT_EQ(shown.take_changes(s.state), Area::whole(320, 200));
  s.set_palette_entry(3, 0x3F);
  EXPECT_TRUE(shown.take_changes(s.state).empty());

  s.set_text_mode(80, 25);
  EXPECT_EQ(shown.take_changes(s.state), Area::whole(640, 400)) << "the text raster is 640x400";
  s.state.palette[7] = {1, 2, 3};
  EXPECT_TRUE(shown.take_changes(s.state).empty()) << "the text modes draw the standard colors";
  // Cells are given as row and column counted from 1, so this one starts at x = (5 - 1) * 8 = 32
  // and y = (3 - 1) * 16 = 32.
  s.state.cell(3, 5) = {'A', 0x1E};
  EXPECT_EQ(shown.take_changes(s.state), (Area{32, 32, 39, 47})) << "row 3, column 5 of 8x16 glyphs";
  s.state.cell(3, 5) = {'A', 0x1F};
  EXPECT_EQ(shown.take_changes(s.state), (Area{32, 32, 39, 47})) << "the attribute alone";
  s.set_text_mode(40, 25);
  EXPECT_EQ(shown.take_changes(s.state), Area::whole(640, 400)) << "another grid";
  // Forty columns share the same 640 pixels, so a cell is 16 wide and the last starts at x = 39 *
  // 16 = 624, y = 24 * 16 = 384.
  s.state.cell(25, 40) = {'Z', 0x07};
  EXPECT_EQ(shown.take_changes(s.state), (Area{624, 384, 639, 399})) << "the last cell, 16 pixels wide";
  // Nothing has changed since the last call, but forgetting makes the next one report the whole
  // raster again.
  shown.forget();
  EXPECT_EQ(shown.take_changes(s.state), Area::whole(640, 400));
}

TEST(PlacePicture, EachLookAndAspect) {
  struct Case {
    int w, h, src_w, src_h;
    Scaling scaling;
    Aspect aspect;
    Rect expected;
  };
  // Nearest takes whole factors and centers what is left: in 960x720 the source goes 3 by 3 to
  // 960x600, leaving (720 - 600) / 2 = 60 rows above. Sharp and smooth fill the window as far as
  // the aspect allows: 1080 rows at 4:3 are 1440 columns, starting at (1920 - 1440) / 2 = 240. A
  // source wider than the window gets a negative x, and a window without width gives an empty
  // rectangle.
  const Case cases[] = {
      {960, 720, 320, 200, Scaling::sharp, Aspect::four_three, {0, 0, 960, 720}},
      {960, 720, 320, 200, Scaling::smooth, Aspect::four_three, {0, 0, 960, 720}},
      {960, 720, 320, 200, Scaling::nearest, Aspect::four_three, {0, 60, 960, 600}},
      {960, 720, 320, 200, Scaling::sharp, Aspect::square, {0, 60, 960, 600}},
      {960, 720, 640, 400, Scaling::nearest, Aspect::four_three, {160, 160, 640, 400}},
      {1920, 1080, 320, 200, Scaling::sharp, Aspect::four_three, {240, 0, 1440, 1080}},
      {1920, 1080, 320, 200, Scaling::nearest, Aspect::four_three, {320, 40, 1280, 1000}},
      {1920, 1080, 320, 200, Scaling::sharp, Aspect::square, {96, 0, 1728, 1080}},
      {1920, 1080, 320, 200, Scaling::nearest, Aspect::square, {160, 40, 1600, 1000}},
      {1600, 1200, 320, 200, Scaling::nearest, Aspect::four_three, {0, 0, 1600, 1200}},  // 5x6: exactly 4:3
      {300, 200, 320, 200, Scaling::nearest, Aspect::square, {-10, 0, 320, 200}},        // never below one to one
      {0, 100, 320, 200, Scaling::sharp, Aspect::four_three, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(place_picture(c.w, c.h, c.src_w, c.src_h, c.scaling, c.aspect), c.expected)
        << c.w << "x" << c.h << " look " << static_cast<int>(c.scaling) << " aspect " << static_cast<int>(c.aspect);
  }
}

// A picture of hard edges: random indices through a random palette.
struct Picture {
  int w = 0, h = 0;
  std::vector<std::uint8_t> indices;
  // One color for each value a byte can take, so every random index is valid.
  std::vector<std::uint32_t> colors = std::vector<std::uint32_t>(256);
  // The same seed makes the same picture, so a failing case can be repeated.
  explicit Picture(int width, int height, unsigned seed = 1) : w(width), h(height) {
    std::mt19937 random(seed);
    for (std::uint32_t& c : colors) c = 0xFF000000u | (random() & 0xFFFFFFu);
    indices.resize(static_cast<std::size_t>(w * h));
    for (std::uint8_t& i : indices) i = static_cast<std::uint8_t>(random());
  }
  std::uint32_t at(int x, int y) const { return colors[indices[static_cast<std::size_t>(y * w + x)]]; }
};

int channel(std::uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// The looks by their definitions, in real numbers: the source blown up k times with
// nearest (k = 1 for smooth), then sampled linearly at each output pixel's centre.
std::uint32_t reference(const Picture& p, Rect dest, Scaling scaling, int x, int y) {
  if (scaling == Scaling::nearest) {
    // The pixel's center is scaled back and cut to a whole source pixel. From 320 to 1600 columns,
    // x = 4 gives 4.5 / 5 = 0.9, source column 0, and x = 5 gives 1.1, column 1.
    return p.at(static_cast<int>((x + 0.5) * p.w / dest.w), static_cast<int>((y + 0.5) * p.h / dest.h));
  }
  const int kx = scaling == Scaling::sharp ? prescale_factor(p.w, dest.w) : 1;
  const int ky = scaling == Scaling::sharp ? prescale_factor(p.h, dest.h) : 1;
  // Subtracting a half makes whole numbers fall on sample centers. At the left edge of a threefold
  // smooth picture this gives 0.5 / 3 - 0.5, below zero, and the clamp holds it on the first
  // sample.
  const double u = std::clamp((x + 0.5) * p.w * kx / dest.w - 0.5, 0.0, p.w * kx - 1.0);
  const double v = std::clamp((y + 0.5) * p.h * ky / dest.h - 0.5, 0.0, p.h * ky - 1.0);
  const int u0 = static_cast<int>(u), v0 = static_cast<int>(v);
  // On the last sample there is no neighbor to blend with, so it is paired with itself instead of
  // reading past the picture.
  const int u1 = std::min(u0 + 1, p.w * kx - 1), v1 = std::min(v0 + 1, p.h * ky - 1);
  const double fu = u - u0, fv = v - v0;
  std::uint32_t out = 0xFF000000u;
  for (const int shift : {0, 8, 16}) {
    // Dividing by kx leads from a blown-up sample back to its source pixel. With kx = 3, samples
    // 3, 4 and 5 are all column 1, so colors mix only between samples 5 and 6, where two blocks
    // meet.
    const double top = channel(p.at(u0 / kx, v0 / ky), shift) * (1 - fu) + channel(p.at(u1 / kx, v0 / ky), shift) * fu;
    const double bottom =
        channel(p.at(u0 / kx, v1 / ky), shift) * (1 - fu) + channel(p.at(u1 / kx, v1 / ky), shift) * fu;
    out |= static_cast<std::uint32_t>(std::lround(top * (1 - fv) + bottom * fv)) << shift;
  }
  return out;
}

struct Target {
  int w, h;
  std::vector<std::uint32_t> pixels;
  // The size of pixels is computed from w and h, so it has to stay declared after them. The fill
  // is neither black nor opaque, so a border pixel that was never drawn counts as wrong.
  Target(int width, int height) : w(width), h(height), pixels(static_cast<std::size_t>(w * h), 0x12345678u) {}
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * w + x)]; }
};

TEST(PictureScaler, EachLookAsItsDefinitionDrawsIt) {
  struct Case {
    int target_w, target_h, src_w, src_h;
  };
  const Case cases[] = {
      {960, 720, 320, 200},  // sharp: 3x3 blown up, linear down the rows only
      {1280, 1024, 320, 200}, {1920, 1080, 320, 200}, {700, 500, 320, 200},
      {321, 200, 320, 200},   {200, 150, 320, 200},   // smaller than the source
      {960, 720, 640, 400},   {1280, 960, 640, 400},  // the text raster
  };
  for (const Case& c : cases) {
    const Picture picture(c.src_w, c.src_h, static_cast<unsigned>(c.target_w));
    for (const Scaling scaling : {Scaling::sharp, Scaling::nearest, Scaling::smooth}) {
      for (const Aspect aspect : {Aspect::four_three, Aspect::square}) {
        const Rect dest = place_picture(c.target_w, c.target_h, c.src_w, c.src_h, scaling, aspect);
        Target target(c.target_w, c.target_h);
        PictureScaler scaler;
        scaler.configure(c.src_w, c.src_h, dest, c.target_w, c.target_h, scaling);
        scaler.draw_border(target.pixels.data(), target.w);
        scaler.draw(picture.indices.data(), picture.colors.data(), picture.w, Area::whole(c.src_w, c.src_h),
                    target.pixels.data(), target.w);
        int worst = 0, border_wrong = 0;
        for (int y = 0; y < target.h; ++y) {
          for (int x = 0; x < target.w; ++x) {
            // The destination may reach beyond the target, so its x and y can be negative. With
            // dest.x = -60, target column 0 is inside and is compared with picture column 60.
            const bool inside = x >= dest.x && x < dest.x + dest.w && y >= dest.y && y < dest.y + dest.h;
            if (!inside) {
              border_wrong += target.at(x, y) != 0xFF000000u ? 1 : 0;
              continue;
            }
            const std::uint32_t want = reference(picture, dest, scaling, x - dest.x, y - dest.y);
            for (const int shift : {0, 8, 16}) {
              worst = std::max(worst, std::abs(channel(target.at(x, y), shift) - channel(want, shift)));
            }
          }
        }
        const std::string what = std::to_string(c.target_w) + "x" + std::to_string(c.target_h) + " from " +
                                 std::to_string(c.src_w) + "x" + std::to_string(c.src_h) + " look " +
                                 std::to_string(static_cast<int>(scaling)) + " aspect " +
                                 std::to_string(static_cast<int>(aspect));
        // Weights of 1/256 and a rounding after each axis: at most two steps off.
        EXPECT_LE(worst, scaling == Scaling::nearest ? 0 : 2) << what;
        EXPECT_EQ(border_wrong, 0) << what;
      }
    }
  }
}

TEST(PictureScaler, NearestMakesEveryPixelASolidBlockOfOneSize) {
  const Picture picture(320, 200);
  const Rect dest = place_picture(1600, 1200, 320, 200, Scaling::nearest, Aspect::four_three);
  // The loop below divides by 5 and 6, which holds only for this rectangle: 320 * 5 = 1600 and 200
  // * 6 = 1200.
  ASSERT_EQ(dest, (Rect{0, 0, 1600, 1200}));
  Target target(1600, 1200);
  PictureScaler scaler;
  scaler.configure(320, 200, dest, target.w, target.h, Scaling::nearest);
  scaler.draw(picture.indices.data(), picture.colors.data(), 320, Area::whole(320, 200), target.pixels.data(),
              target.w);
  int wrong = 0;
  for (int y = 0; y < target.h; ++y)
    for (int x = 0; x < target.w; ++x) wrong += target.at(x, y) != picture.at(x / 5, y / 6) ? 1 : 0;
  EXPECT_EQ(wrong, 0);
}

TEST(PictureScaler, RedrawingTheChangedPartsGivesTheWholeNewPicture) {
  for (const Scaling scaling : {Scaling::sharp, Scaling::nearest, Scaling::smooth}) {
    Picture picture(320, 200);
    const Rect dest = place_picture(1000, 700, 320, 200, scaling, Aspect::four_three);
    Target partial(1000, 700), whole(1000, 700);
    PictureScaler scaler;
    scaler.configure(320, 200, dest, partial.w, partial.h, scaling);
    scaler.draw_border(partial.pixels.data(), partial.w);
    scaler.draw(picture.indices.data(), picture.colors.data(), 320, Area::whole(320, 200), partial.pixels.data(),
                partial.w);
    // A block in the middle, a row across, a column down, and the corners.
    const Area parts[] = {{150, 90, 157, 93}, {0, 120, 319, 120}, {77, 0, 77, 199}, {0, 0, 0, 0}, {319, 199, 319, 199}};
    // Each part is changed and redrawn before the next, as successive frames would be. The row and
    // the column cross at (77, 120), where the second xor brings the old index back, and the
    // target has to follow that too.
    for (const Area& part : parts) {
      for (int y = part.first_y; y <= part.last_y; ++y)
        for (int x = part.first_x; x <= part.last_x; ++x)
          picture.indices[static_cast<std::size_t>(y * 320 + x)] ^= 0x5A;
      scaler.draw(picture.indices.data(), picture.colors.data(), 320, part, partial.pixels.data(), partial.w);
    }
    // The redrawn rectangle has to stay near the size of the change. For sharp the picture is
    // about 933x700, so 8 by 4 source pixels cover some 23 by 14 before the filter's margin.
    const Rect block = scaler.target_rect(parts[0]);
    EXPECT_LT(block.w, 40) << "8 pixels across, a few more for the filter";
    EXPECT_LT(block.h, 20);
    EXPECT_TRUE(scaler.target_rect(Area{}) == Rect{});
    // A new scaler carries nothing over from the partial draws, so its picture shows what the
    // target should hold.
    PictureScaler fresh;
    fresh.configure(320, 200, dest, whole.w, whole.h, scaling);
    fresh.draw_border(whole.pixels.data(), whole.w);
    fresh.draw(picture.indices.data(), picture.colors.data(), 320, Area::whole(320, 200), whole.pixels.data(), whole.w);
    // No tolerance here, unlike against reference: the same scaler code made both, so a pixel must
    // not depend on which part was redrawn. A part redrawn without the neighbors its filter
    // touches would leave old colors along its edges.
    EXPECT_TRUE(partial.pixels == whole.pixels) << "look " << static_cast<int>(scaling);
  }
}

TEST(PictureScaler, TextRasterFromItsColors) {
  Screen s;
  s.start_display();
  s.set_text_mode(80, 25);
  // The low four bits of the attribute are the foreground, 14, and the full block covers the whole
  // 8x16 cell with it.
  s.state.cell(1, 1) = {0xDB, 0x1E};  // a full block, yellow on blue
  std::vector<std::uint32_t> raster(static_cast<std::size_t>(text_raster_width * text_raster_height));
  text_to_argb(s.state, raster.data(), text_raster_width);
  Target target(1280, 800);
  PictureScaler scaler;
  scaler.configure(640, 400, {0, 0, 1280, 800}, target.w, target.h, Scaling::sharp);
  // The raster already holds colors, so this form of draw takes no palette.
  scaler.draw(raster.data(), text_raster_width, Area::whole(640, 400), target.pixels.data(), target.w);
  EXPECT_EQ(target.at(0, 0), to_argb(standard_colors[14]));
  EXPECT_EQ(target.at(15, 31), to_argb(standard_colors[14])) << "the glyph's last pixel, twice as large";
  // The first column of the next cell is still pure background. At exactly twice the size each
  // output center falls on a blown-up sample, so nothing of the yellow block mixes in.
  EXPECT_EQ(target.at(16, 0), to_argb(standard_colors[0]));
}

}  // namespace
}  // namespace vespera
