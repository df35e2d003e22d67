// Scene 11: three grey figures, the outlined logo drawn line by line, and the credits.
#include <array>

#include "sequence/intro.hpp"

namespace vespera {
namespace {

using enum PollMode;
using enum ColorRule;

// Both ends are stored because strokes need not join: the one ending at (225, 20) is followed by
// one starting at (215, 20).
struct LogoLine {
  int x1, y1, x2, y2;
};

// G, O, O, D, B, Y and E, one line at a time in colors 32, 33, ... 80.
constexpr std::array<LogoLine, 49> logo = {{
    {10, 10, 13, 53},   {10, 10, 42, 7},    {42, 7, 44, 20},    {44, 20, 21, 26},   {21, 26, 25, 44},
    {25, 44, 43, 39},   {43, 39, 39, 34},   {39, 34, 34, 35},   {34, 35, 32, 32},   {32, 32, 46, 28},
    {46, 28, 49, 49},   {49, 49, 13, 53},   {59, 10, 84, 7},    {84, 7, 89, 48},    {89, 48, 63, 50},
    {63, 50, 59, 10},   {99, 10, 124, 7},   {124, 7, 129, 48},  {129, 48, 103, 50}, {103, 50, 99, 10},
    {135, 10, 160, 7},  {160, 7, 170, 27},  {170, 27, 162, 45}, {162, 45, 142, 49}, {142, 49, 135, 10},
    {190, 10, 215, 7},  {215, 7, 225, 20},  {215, 20, 200, 22}, {225, 20, 228, 35}, {218, 35, 208, 37},
    {228, 35, 220, 45}, {220, 45, 199, 50}, {199, 50, 190, 10}, {240, 10, 255, 8},  {255, 8, 260, 23},
    {260, 23, 270, 9},  {270, 9, 283, 12},  {283, 12, 260, 48}, {260, 48, 250, 50}, {250, 50, 253, 36},
    {253, 36, 240, 10}, {290, 10, 316, 8},  {316, 8, 318, 20},  {318, 20, 310, 22}, {318, 20, 318, 35},
    {318, 35, 310, 34}, {318, 35, 317, 45}, {317, 45, 294, 49}, {294, 49, 290, 10},
}};

// Without a line end the cursor stays behind the text. Every color is drawn four times with an
// Escape test after each, so the 17 colors of grey_out make 68 redraws.
constexpr CaptionFade credit(int row, int column, Caption text, ColorRamp ramp) {
  return fade_of({at(row, column, text, step_color, no_line_end)}, ramp, 4, per_redraw);
}
// Both pieces are redrawn together in the same color. The callers' lower text begins in the same
// column as the upper one, so its leading blanks decide which letters the dots stand under.
constexpr CaptionFade credit(int row, int column, Caption text, int row2, Caption under, ColorRamp ramp) {
  return fade_of({at(row, column, text, step_color, no_line_end), at(row2, column, under, step_color, no_line_end)},
                 ramp, 4, per_redraw);
}

// Most captions come as a pair at one cell: bright_in stops at 33 and grey_out goes on from 32, so
// the two ramps join. The fades out end at 16, black, which is what makes a caption vanish, as
// nothing here erases it. Entries with only a fade out appear at once at full brightness.
constexpr std::array<CaptionFade, 19> credits = {
    credit(13, 16, "CReD¡TS:"_cp, hue_in),
    credit(13, 16, "CReD¡TS:"_cp, white_out),
    credit(13, 12, "CoD¡NG: ¿?¿¿¿?¿?¿?"_cp, hue_in),
    credit(13, 12, "CoD¡NG: MoRaVeLuNe"_cp, 14, "              ∙∙∙∙"_cp, grey_out),
    credit(13, 6, "KuMBoL H≡LP: K≡LV¡NoRa oF WuM¡"_cp, bright_in),
    credit(13, 6, "KuMBoL H≡LP: K≡LV¡NoRa oF WuM¡"_cp, grey_out),
    credit(13, 6, "≡L¡T≡ FoNT: K≡LV¡NoRa oF WuM¡"_cp, bright_in),
    credit(13, 6, "≡L¡T≡ FoNT: K≡LV¡NoRa oF WuMi"_cp, grey_out),
    credit(13, 10, "Ma¡N ¡DeaS: MoRaVeLuNe"_cp, 14, "                  ····"_cp, bright_in),
    credit(13, 10, "Ma¡N ¡DeaS: MoRaVeLuNe"_cp, 14, "                  ····"_cp, grey_out),
    credit(13, 10, "NeGaT¡Ve SuPPoRT: VuLo"_cp, bright_in),
    credit(13, 10, "NeGaT¡Ve SuPPoRT: VuLo"_cp, grey_out),
    credit(13, 11, "Guy S¡TT¡NG By : VuLo "_cp, bright_in),
    credit(13, 11, "Guy WaTCH¡NG Me: VuLo"_cp, grey_out),
    credit(13, 3, "Guy CHa¡NSaW¡NG Me ¡N DooM ][: VuLo"_cp, {50, 32}),
    credit(13, 3, "Guy CHa¡NSaW¡NG Me ¡N DooM ][: VuLo"_cp, grey_out),
    credit(13, 5, "Guy D¡GG¡NG H¡S oWN GRaVe: VuLo"_cp, grey_out),
    credit(13, 11, "RuST ¡N P¡eCes VuLo!"_cp, white_out),
    credit(13, 17, "(NoT!)"_cp, white_out),
};

}  // namespace

// The points are integers taken as pixels, which holds only while no world window is in force. The
// drawing loops do not test for Escape; that begins with the credits, inside fade_caption.
void logo_and_credits(Machine& m) {
  Screen& s = m.screen;
  m.system.pause_seconds(1);
  s.clear_screen();
  s.reset_palette();
  // Three figures of two crossed fans each, shaded up the grey ramp.
  for (int i = 16; i <= 31; ++i) {
    for (const int dx : {100, 0, 200}) {
      // As i grows, the left ends move down and the right ends up, from 140 to 156 at i = 16 to
      // 155 to 141 at i = 31, so the lines cross. The next call does the same between the rows 183
      // and 116, its ends moving sideways.
      s.draw_line(Point{dx + 4, i + 124}, Point{dx + 84, 172 - i}, i);
      s.draw_line(Point{dx + i + 20, 183}, Point{dx + 68 - i, 116}, i);
    }
  }
  // The color follows the position in the table, so inserting a stroke shifts the color of every
  // later one.
  int color = 32;
  for (const LogoLine& l : logo) s.draw_line(Point{l.x1, l.y1}, Point{l.x2, l.y2}, color++);
  for (const CaptionFade& f : credits) fade_caption(m, f);
}

}  // namespace vespera
