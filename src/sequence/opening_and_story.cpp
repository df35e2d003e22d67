// Scenes 2-4: the fan of diagonals, the presenter and the title, the first story.
#include <array>

#include "sequence/intro.hpp"

namespace vespera {
namespace {

using enum PollMode;
using enum ColorRule;

// A title caption at row 13, two redraws a color.
constexpr CaptionFade title(int column, Caption text, ColorRamp ramp) {
  return fade(13, column, text, ramp, 2, per_redraw);
}

// A line of the first story: it fades in at row 13, up the greys unless told
// otherwise, two redraws a color, and is then lifted two rows.
constexpr StoryLine story_line(int column, Caption text, ColorRamp ramp = grey_in, int scroll = 2) {
  return {fade(13, column, text, ramp, 2, per_redraw), scroll};
}

// Each caption fades in through the hues 32-45 and out down the greys to black.
// The handle takes the placeholder's ten cells, with four dots under its last four
// letters; the title gets its words underlined the same way.
constexpr std::array<CaptionFade, 12> title_fades = {
    title(6, "¿?¿¿¿?¿?¿? ¡S PRouD To PReSeNT:"_cp, hue_in),
    fade_of({at(13, 6, "MoRaVeLuNe ¡S PRouD To PReSeNT:"_cp), at(14, 6, "      ····"_cp)}, grey_out, 2, per_redraw),
    title(11, "THe F¡RST 64K ¡NTRo"_cp, hue_in),
    title(11, "THe F¡RST 64K ¡NTRo"_cp, grey_out),
    title(10, "(aS FaR aS ¡ KNoW...)"_cp, hue_in),
    title(10, "(aS FaR aS ¡ KNoW...)"_cp, grey_out),
    title(13, "MaDe By a G¡RL!!!"_cp, hue_in),
    title(13, "MaDe By a G¡RL!!!"_cp, grey_out),
    title(13, "aND ¡T'S CaLLeD:"_cp, hue_in),
    title(13, "aND ¡T'S CaLLeD:"_cp, grey_out),
    title(15, "'1ST VeSPeRa'"_cp, hue_in),
    fade_of({at(13, 15, "'1ST VeSPeRa'"_cp), at(14, 15, " ··· ·······"_cp)}, grey_out, 2, per_redraw),
};

constexpr std::array<StoryLine, 10> story_one_lines = {{
    story_line(10, "TH¡S ¡S a L¡TTLe SToRY"_cp),
    story_line(14, "aBouT a G¡RL..."_cp),
    story_line(8, "(NoT THe CooL N¡RVaNa SoNG)"_cp),
    story_line(8, "SHe TRaVeLLeD a LoNG Way"_cp),
    story_line(4, "To eXPLoRe THe PReV¡ouSLy uNKNoWN"_cp),
    story_line(7, "SeCReTs oF CoMPuTeR PaRT¡eS"_cp),
    {fade_of({at(13, 3, "(aND To K¡LL SoMeBoDy ¡N "_cp, step_color, no_line_end),
              then("DooM ]["_cp, step_plus_16, no_line_end), then(")"_cp, step_color, line_end)},
             grey_in, 2, per_redraw),
     2},
    story_line(11, "So SHe WeNT To THe"_cp),
    story_line(13, "ULT¡MATE PaRTy"_cp, green_in),
    story_line(16, "CaLLeD:"_cp, grey_in, 0),
}};

}  // namespace

void opening_frame(Machine& m) {
  // The diagonals of the rectangles (I, I)-(319 - I, 199 - I), closing in on the centre.
  for (int i = 32; i <= 72; ++i) {
    m.screen.draw_line(Point{i, 199 - i}, Point{319 - i, i}, i);
    m.screen.draw_line(Point{i, i}, Point{319 - i, 199 - i}, i);
  }
}

void presenter_and_title(Machine& m) {
  for (const CaptionFade& f : title_fades) fade_caption(m, f);
}

void story_one(Machine& m) { tell_story(m, story_one_lines); }

}  // namespace vespera
