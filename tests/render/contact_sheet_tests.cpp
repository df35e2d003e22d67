// The contact sheet: every cell exactly the still --shot takes at the moment its label
// names, at --size 640x480; the moments in the show's order, filling every row; the header
// naming the show and the renderer; read back from the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "build_settings.hpp"
#include "png_read.hpp"
#include "process.hpp"
#include "render/contact_sheet.hpp"
#include "scratch.hpp"
#include "screen/font.hpp"
#include "sequence/intro.hpp"

namespace vespera {
namespace {

using Layout = ContactSheetLayout;
using test::Scratch;

struct Rgb8 {
  std::uint8_t r, g, b;
  friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

Rgb8 at(const test::PngImage& png, int x, int y) {
  const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(png.width) + static_cast<std::size_t>(x);
  if (png.color_type == PNG_COLOR_TYPE_PALETTE) {
    const png_color& c = png.palette.at(png.data.at(i));
    return {c.red, c.green, c.blue};
  }
  return {png.data.at(3 * i), png.data.at(3 * i + 1), png.data.at(3 * i + 2)};
}

Rgb8 rgb(std::uint32_t argb) {
  return {static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8), static_cast<std::uint8_t>(argb)};
}

// The character whose 8x8 glyph, each pixel scale x scale in color, is at x, y on the
// sheet's ground; 0 when none is.
char glyph_at(const test::PngImage& sheet, int x, int y, int scale, Rgb8 color) {
  for (int c = 32; c < 127; ++c) {
    bool same = true;
    for (int py = 0; py < 8 * scale && same; ++py) {
      for (int px = 0; px < 8 * scale && same; ++px) {
        const bool set = (font_8x8[static_cast<std::size_t>(c) * 8 + static_cast<std::size_t>(py / scale)] &
                          (0x80 >> (px / scale))) != 0;
        same = at(sheet, x + px, y + py) == (set ? color : rgb(Layout::background));
      }
    }
    if (same) return static_cast<char>(c);
  }
  return 0;
}

// The text written from x, y, glyph after glyph, up to the first that is none or to
// x_end (the sheet's width when 0).
std::string text_at(const test::PngImage& sheet, int x, int y, int scale, Rgb8 color, int x_end = 0) {
  if (x_end == 0) x_end = sheet.width;
  std::string text;
  for (char c; x + 8 * scale <= x_end && (c = glyph_at(sheet, x, y, scale, color)) != 0; x += 8 * scale) {
    text += c;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string moment_of(const test::PngImage& sheet, int i) {
  return text_at(sheet, Layout::cell_x(i), Layout::label_y(i), Layout::glyph_scale, rgb(Layout::label_color),
                 Layout::cell_x(i) + Layout::cell_width);
}
std::string note_of(const test::PngImage& sheet, int i) {
  return text_at(sheet, Layout::cell_x(i), Layout::label_y(i) + Layout::label_line_step, Layout::glyph_scale,
                 rgb(Layout::note_color), Layout::cell_x(i) + Layout::cell_width);
}

// How many pixels of cell i differ from the still.
int cell_differs(const test::PngImage& sheet, int i, const test::PngImage& still) {
  if (still.width != Layout::cell_width || still.height != Layout::cell_height) return -1;
  int wrong = 0;
  for (int y = 0; y < still.height; ++y) {
    for (int x = 0; x < still.width; ++x) {
      wrong += at(sheet, Layout::cell_x(i) + x, Layout::cell_y(i) + y) == at(still, x, y) ? 0 : 1;
    }
  }
  return wrong;
}

test::ProcessResult render(const std::vector<std::string>& more) {
  std::vector<std::string> args = {test::binary("vespera-render"), "--quiet"};
  args.insert(args.end(), more.begin(), more.end());
  return test::run_process(args, {}, 120);
}

// The whole show: every moment of the table, each cell the still --shot takes for the
// moment its label names, at the sheet's size; the note names its scene, and the scenes
// come in the show's order; the header names the show and the renderer.
TEST(ContactSheet, EveryCellIsTheShotOfTheMomentItNames) {
  Scratch tmp;
  const auto r = render({"--contact-sheet", tmp / "sheet.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  const test::PngImage sheet = test::read_png(tmp / "sheet.png");
  const int cells = static_cast<int>(sheet_moments.size());
  ASSERT_EQ(sheet.width, Layout::sheet_width);
  ASSERT_EQ(sheet.height, Layout::sheet_height(cells)) << "every row full, nothing below";
  EXPECT_EQ(sheet.color_type, PNG_COLOR_TYPE_RGB);
  const std::string version(build::version);
  EXPECT_EQ(text_at(sheet, Layout::margin, Layout::margin, Layout::header_scale, rgb(Layout::label_color)),
            "'1ST VeSPeRa' by MoRaVeLuNe, 1995");
  const std::string made = text_at(sheet, Layout::margin, Layout::margin + 8 * Layout::header_scale + 8,
                                   Layout::glyph_scale, rgb(Layout::note_color));
  EXPECT_EQ(made.substr(made.size() - version.size() - 15), "vespera-render " + version) << made;

  std::vector<std::string> shots = {"--size", "640x480"};
  std::vector<std::string> moments;
  std::size_t scene_index = 0;
  for (int i = 0; i < cells; ++i) {
    const SheetMoment& m = sheet_moments[static_cast<std::size_t>(i)];
    const std::string moment = moment_of(sheet, i), note = note_of(sheet, i);
    moments.push_back(moment);
    // "lucky_star 58.14 s": the scene the moment falls in, never one before the last.
    const std::string scene = note.substr(0, note.find(' '));
    const auto found = find_scene(scene);
    ASSERT_TRUE(found.has_value()) << i << ": " << note;
    EXPECT_GE(*found, scene_index) << i << ": " << note;
    scene_index = *found;
    if (std::string(m.scene) == "end") {
      EXPECT_EQ(moment, "end");
      EXPECT_EQ(scene, scene_list.back().name) << "the farewell ends the show";
    } else {
      EXPECT_EQ(scene, m.scene) << i;
      EXPECT_EQ(moment.rfind(m.poll == 0 ? m.scene : "poll:", 0), 0u) << i << ": " << moment;
    }
    shots.insert(shots.end(), {"--shot", moment + "=" + (tmp / (std::to_string(i) + ".png"))});
  }
  // Taken as the labels say, by the stills' own option.
  const auto stills = render(shots);
  ASSERT_EQ(stills.status, 0) << stills.err;
  for (int i = 0; i < cells; ++i) {
    EXPECT_EQ(cell_differs(sheet, i, test::read_png(tmp / (std::to_string(i) + ".png"))), 0) << moments[i];
  }
  // Every cell shows something: no moment of black.
  for (int i = 0; i < cells; ++i) {
    int lit = 0;
    for (int y = 0; y < Layout::cell_height; y += 4) {
      for (int x = 0; x < Layout::cell_width; x += 4)
        lit += at(sheet, Layout::cell_x(i) + x, Layout::cell_y(i) + y) == Rgb8{0, 0, 0} ? 0 : 1;
    }
    EXPECT_GT(lit, 100) << moments[i] << " is (almost) black";
  }
}

// A run stopped after a scene has the moments up to it; a run quit with Escape has those
// it reached, then its quit text as "end".
TEST(ContactSheet, TheMomentsTheRunReached) {
  Scratch tmp;
  auto r = render({"--contact-sheet", tmp / "sheet.png", "--stop-after", "party_screen"});
  ASSERT_EQ(r.status, 0) << r.err;
  test::PngImage sheet = test::read_png(tmp / "sheet.png");
  ASSERT_EQ(sheet.height, Layout::sheet_height(6));
  EXPECT_EQ(note_of(sheet, 5).rfind("party_screen ", 0), 0u) << note_of(sheet, 5);

  r = render({"--contact-sheet", tmp / "sheet.png", "--key", "20=esc", "--shot", "end=" + (tmp / "end.png"), "--size",
              "640x480"});
  ASSERT_EQ(r.status, 0) << r.err;
  sheet = test::read_png(tmp / "sheet.png");
  // story_two's first moment (22.37 s) never comes.
  ASSERT_EQ(sheet.height, Layout::sheet_height(7));
  EXPECT_EQ(moment_of(sheet, 5), "poll:827");
  EXPECT_EQ(moment_of(sheet, 6), "end");
  EXPECT_EQ(note_of(sheet, 6).rfind("story_two ", 0), 0u) << note_of(sheet, 6);
  EXPECT_EQ(cell_differs(sheet, 6, test::read_png(tmp / "end.png")), 0) << "the quit screen";
}

}  // namespace
}  // namespace vespera
