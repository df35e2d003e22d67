// The contact sheet: each scene's end screen exact at its own size, in the show's order,
// labelled with the scene and the show time in the 8x8 font; read back from the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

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

constexpr Rgb8 label_color{0xFF, 0xFF, 0xFF};

bool lit(const test::PngImage& sheet, int x, int y) { return at(sheet, x, y) == label_color; }

// The character whose 8x8 glyph, each pixel 2x2, is at x, y; 0 when none is.
char glyph_at(const test::PngImage& sheet, int x, int y) {
  constexpr int s = Layout::glyph_scale;
  for (int c = 32; c < 127; ++c) {
    bool same = true;
    for (int py = 0; py < 8 * s && same; ++py) {
      for (int px = 0; px < 8 * s && same; ++px) {
        const bool set =
            (font_8x8[static_cast<std::size_t>(c) * 8 + static_cast<std::size_t>(py / s)] & (0x80 >> (px / s))) != 0;
        same = set == lit(sheet, x + px, y + py);
      }
    }
    if (same) return static_cast<char>(c);
  }
  return 0;
}

// The text of cell i's label, read glyph by glyph from its first lit column.
std::string label_of(const test::PngImage& sheet, int i) {
  const int y = Layout::label_y(i), x0 = Layout::cell_x(i);
  int first = -1;
  for (int x = x0; x < x0 + Layout::cell_width && first < 0; ++x) {
    for (int py = 0; py < Layout::label_height; ++py) {
      if (lit(sheet, x, y + py)) first = x;
    }
  }
  if (first < 0) return "";
  // The first glyph starts up to seven of its pixels left of its first lit column.
  for (int k = 0; k < 8; ++k) {
    std::string text;
    int x = first - k * Layout::glyph_scale;
    for (char c; x + 8 * Layout::glyph_scale <= x0 + Layout::cell_width && (c = glyph_at(sheet, x, y)) != 0;
         x += 8 * Layout::glyph_scale) {
      text += c;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (!text.empty() && text.front() != ' ') return text;
  }
  return "?";
}

// The scene ends of a trace, as the labels show them: "story_one 10.08 s".
std::vector<std::string> labels_from_trace(const std::string& trace) {
  std::vector<std::string> labels;
  std::size_t from = 0;
  for (std::size_t end; (end = trace.find('\n', from)) != std::string::npos; from = end + 1) {
    const std::string line = trace.substr(from, end - from);
    const double t = std::stod(line.substr(5));
    char time[32];
    std::snprintf(time, sizeof time, " %.2f s", t);
    if (line.find("\"phase\":\"start\"") != std::string::npos) {
      const auto name = line.find("\"name\":\"") + 8;
      labels.push_back(line.substr(name, line.find('"', name) - name));
      labels.back() += "?";  // open until its end is seen
    } else if (line.find("\"phase\":\"end\"") != std::string::npos || line.find("\"exit\"") != std::string::npos) {
      if (!labels.empty() && labels.back().back() == '?')
        labels.back() = labels.back().substr(0, labels.back().size() - 1) + time;
    }
  }
  return labels;
}

// Cell i holds the still at its own size, centred, with the sheet's ground around it.
void expect_cell_is_still(const test::PngImage& sheet, int i, const test::PngImage& still, const std::string& what) {
  ASSERT_TRUE(still.width == 320 || still.width == 640) << what;
  const int x0 = Layout::cell_x(i) + (Layout::cell_width - still.width) / 2;
  const int y0 = Layout::cell_y(i) + (Layout::cell_height - still.height) / 2;
  int wrong = 0;
  for (int y = 0; y < still.height; ++y) {
    for (int x = 0; x < still.width; ++x) wrong += at(sheet, x0 + x, y0 + y) == at(still, x, y) ? 0 : 1;
  }
  EXPECT_EQ(wrong, 0) << what << ": pixels unlike the still";
  const Rgb8 ground{0x30, 0x30, 0x30};
  EXPECT_EQ(at(sheet, x0 - 1, y0), ground) << what;
  EXPECT_EQ(at(sheet, x0 + still.width, y0 + still.height - 1), ground) << what;
  EXPECT_EQ(at(sheet, x0, y0 + still.height), ground) << what;
}

TEST(ContactSheet, EveryScenesEndScreenExactAndLabelledInOneRun) {
  Scratch tmp;
  std::vector<std::string> args = {
      test::binary("vespera-render"), "--quiet", "--contact-sheet", tmp / "sheet.png", "--trace", tmp / "t.jsonl"};
  // The last scene never ends by itself: the exit ends it, and the end still is its screen.
  for (std::size_t i = 0; i < scene_list.size(); ++i) {
    const std::string scene = i + 1 < scene_list.size() ? scene_list[i].name : "end";
    args.insert(args.end(), {"--shot", scene + "=" + (tmp / (std::to_string(i) + ".png"))});
  }
  const auto r = test::run_process(args, {}, 120);
  ASSERT_EQ(r.status, 0) << r.err;
  const test::PngImage sheet = test::read_png(tmp / "sheet.png");
  const int cells = static_cast<int>(scene_list.size());
  ASSERT_EQ(sheet.width, Layout::sheet_width);
  ASSERT_EQ(sheet.height, Layout::sheet_height(cells));
  EXPECT_EQ(sheet.color_type, PNG_COLOR_TYPE_RGB);
  const std::vector<std::string> labels = labels_from_trace(test::read_file(tmp / "t.jsonl"));
  ASSERT_EQ(labels.size(), scene_list.size());
  int text_cells = 0;
  for (int i = 0; i < cells; ++i) {
    const test::PngImage still = test::read_png(tmp / (std::to_string(i) + ".png"));
    text_cells += still.width == 640 ? 1 : 0;
    expect_cell_is_still(sheet, i, still, scene_list[static_cast<std::size_t>(i)].name);
    EXPECT_EQ(label_of(sheet, i), labels[static_cast<std::size_t>(i)]);
  }
  EXPECT_EQ(text_cells, 1) << "the farewell is a text screen at 640x400";
  EXPECT_EQ(label_of(sheet, 0), "start 0.02 s");
}

// A run quit with Escape, or stopped after a scene, has the scenes it reached: the one
// quit ends at the exit with the screen it left.
TEST(ContactSheet, TheScenesTheRunReached) {
  Scratch tmp;
  struct Case {
    std::vector<std::string> args;
    int cells;
  };
  const Case cases[] = {
      {{"--stop-after", "party_screen"}, 5},
      {{"--key", "20=esc", "--shot", "end=" + (tmp / "end.png")}, 6},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {
        test::binary("vespera-render"), "--quiet", "--contact-sheet", tmp / "sheet.png", "--trace", tmp / "t.jsonl"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = test::run_process(args, {}, 120);
    ASSERT_EQ(r.status, 0) << r.err;
    const test::PngImage sheet = test::read_png(tmp / "sheet.png");
    ASSERT_EQ(sheet.height, Layout::sheet_height(c.cells)) << c.args[0];
    const std::vector<std::string> labels = labels_from_trace(test::read_file(tmp / "t.jsonl"));
    ASSERT_EQ(labels.size(), static_cast<std::size_t>(c.cells));
    for (int i = 0; i < c.cells; ++i) EXPECT_EQ(label_of(sheet, i), labels[static_cast<std::size_t>(i)]) << i;
    if (c.cells == 6) expect_cell_is_still(sheet, 5, test::read_png(tmp / "end.png"), "the quit screen");
  }
}

}  // namespace
}  // namespace vespera
