#pragma once
// The contact sheet (--contact-sheet): the show in one picture, for an archive page. Each
// cell is the screen at one moment that shows its scene well (the star turning, a sweep
// in colour, the party's wall; several where one cannot show a scene), every cell one
// size at 4:3, text screens and graphics alike, drawn as `--shot MOMENT=FILE --size
// 640x480` draws it: a cell is exactly that still. Under each cell its moment as --shot
// takes it ("poll:18970", "opening_frame", "end"), then its scene and show time; above
// the cells a header with the show's title, group and year and the renderer's version.
// Four cells a row, in the show's order, filling every row; a run that ends early has the
// moments it reached, and a run quit ends on its quit text.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "render/failure.hpp"
#include "render/frame_picture.hpp"
#include "render/output_file.hpp"
#include "screen/screen.hpp"

namespace vespera {

// A moment of the sheet: in scene, the key poll `poll` counted from the scene's start (its
// first poll is 1), or the scene's end (poll 0), or the program's end (scene "end").
struct SheetMoment {
  const char* scene;
  std::uint64_t poll = 0;
};

// The moments, chosen by looking at the whole show: the start (20 ms of black) has none;
// scenes whose end is black or a caption are shown at a poll inside them.
inline constexpr std::array<SheetMoment, 20> sheet_moments = {{
    {"opening_frame"},                // the fan of diagonals
    {"presenter_and_title", 40},      // the presenter
    {"presenter_and_title", 320},     // the title, at its brightest
    {"story_one", 300},               // the story so far
    {"party_screen", 120},            // the wall in 120 colours
    {"party_screen", 135},            // the "95" of asterisks over it
    {"story_two", 400},               //
    {"story_two", 940},               // the story's last lines
    {"color_sweeps", 5500},           // three of the seven sweeps, in colour
    {"color_sweeps", 9800},           //
    {"color_sweeps", 14100},          //
    {"first_tune"},                   // the grey fan with its two lines
    {"between_parts", 60},            // the star announced
    {"lucky_star", 350},              // the star turning, its colour running up the ramp
    {"lucky_star", 550},              //
    {"lucky_star", 700},              //
    {"logo_and_credits", 400},        // the outlined word over the grey figures
    {"logo_and_credits", 1100},       //
    {"greetings_and_farewell", 650},  // a greeting at its brightest
    {"end"},                          // the farewell
}};

struct ContactSheetLayout {
  static constexpr int columns = 4;
  static constexpr int cell_width = 640, cell_height = 480;
  static constexpr int margin = 16;      // around the sheet and between cells
  static constexpr int glyph_scale = 2;  // the show's 8x8 font, each of its pixels 2x2
  static constexpr int line_height = 8 * glyph_scale;
  static constexpr int label_gap = 8;                                       // from a cell to its label
  static constexpr int label_lines = 2, label_line_step = line_height + 4;  // the moment, then scene and time
  static constexpr int header_scale = 4;                                    // the title's glyphs 4x4
  static constexpr int header_height = 8 * header_scale + 8 + line_height;  // title, then the renderer
  static constexpr int row_height = cell_height + label_gap + label_lines * label_line_step + margin;
  static constexpr int sheet_width = margin + columns * (cell_width + margin);
  static constexpr std::uint32_t background = 0xFF181818;
  static constexpr std::uint32_t label_color = 0xFFFFFFFF;
  static constexpr std::uint32_t note_color = 0xFFB0B0B0;  // scene and time, the renderer

  // The top left corner of cell i, and the top of its label's first line.
  static constexpr int cell_x(int i) { return margin + (i % columns) * (cell_width + margin); }
  static constexpr int cell_y(int i) { return margin + header_height + margin + (i / columns) * row_height; }
  static constexpr int label_y(int i) { return cell_y(i) + cell_height + label_gap; }
  static_assert(sheet_moments.size() % columns == 0, "the whole show's cells fill every row");
  static constexpr int sheet_height(int cells) {
    return margin + header_height + margin + (cells + columns - 1) / columns * row_height;
  }
};

class ContactSheet {
 public:
  // Room for every moment, made before the show starts.
  ContactSheet();

  // What the show does, as the renderer sees it. Allocates nothing.
  void scene_started(const char* scene, std::uint64_t polls_before);
  void after_poll(std::uint64_t poll, double seconds, const ScreenState& screen);
  void scene_ended(const char* scene, double seconds, const ScreenState& screen);
  // The program ended (the farewell, or the quit text).
  void program_ended(double seconds, const ScreenState& screen);

  int cells() const { return cells_; }

  // The sheet as an RGB PNG, whole or not at all.
  Failure write(const OutputTarget& target) const;

 private:
  // The next moment of the table, if it is this one: the cell drawn and labelled.
  void take(const char* label, const char* scene, double seconds, const ScreenState& screen);
  void draw_text(int x, int y, const char* text, int scale, std::uint32_t color);
  void draw_header();

  FramePicture picture_;
  int cells_ = 0;
  const char* scene_ = "";  // the scene playing
  std::uint64_t scene_first_poll_ = 0;
  std::vector<std::uint32_t> argb_;  // sheet_width wide, rows for every moment
};

}  // namespace vespera
