#pragma once
// The contact sheet (--contact-sheet): every scene's end screen in one picture, for an
// archive page. Each screen at its own size and exact (the graphics mode 320x200 through
// its palette, a text screen 640x400 with the 8x16 font), centred in a 640x400 cell of a
// grid, four cells a row, in the order of the show; under each, its scene name and the
// show time it ended at, centred, in the show's own 8x8 font at twice its size.
#include <cstdint>
#include <string>
#include <vector>

#include "render/failure.hpp"
#include "render/output_file.hpp"
#include "screen/screen.hpp"

namespace vespera {

struct ContactSheetLayout {
  static constexpr int columns = 4;
  static constexpr int cell_width = 640, cell_height = 400;
  static constexpr int margin = 16;      // around the sheet and between cells
  static constexpr int label_gap = 6;    // from a cell to its label
  static constexpr int glyph_scale = 2;  // the 8x8 font, each of its pixels 2x2
  static constexpr int label_height = 8 * glyph_scale;
  static constexpr int row_height = cell_height + label_gap + label_height + margin;
  static constexpr int sheet_width = margin + columns * (cell_width + margin);
  static constexpr std::uint32_t background = 0xFF303030;
  static constexpr std::uint32_t label_color = 0xFFFFFFFF;

  // The top left corner of cell i, and the top of its label.
  static constexpr int cell_x(int i) { return margin + (i % columns) * (cell_width + margin); }
  static constexpr int cell_y(int i) { return margin + (i / columns) * row_height; }
  static constexpr int label_y(int i) { return cell_y(i) + cell_height + label_gap; }
  static constexpr int sheet_height(int cells) { return margin + (cells + columns - 1) / columns * row_height; }
};

class ContactSheet {
 public:
  // Room for this many cells, made before the show starts.
  explicit ContactSheet(int most_cells);

  // The next cell: a scene's screen as it ended at this show time, labelled
  // "story_one 10.08 s". Beyond the room: ignored. Allocates nothing.
  void add(const char* scene, double seconds, const ScreenState& screen);
  int cells() const { return cells_; }

  // The sheet as an RGB PNG, whole or not at all.
  Failure write(const OutputTarget& target) const;

 private:
  void draw_label(int x, int y, const char* text);

  int most_cells_;
  int cells_ = 0;
  std::vector<std::uint32_t> argb_;  // sheet_width wide, rows for most_cells_
};

}  // namespace vespera
