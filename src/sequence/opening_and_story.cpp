// Scenes 2-4: the fan of diagonals, the presenter and the title, the first story.
#include <array>

#include "sequence/intro.hpp"

namespace vespera {
namespace {

constexpr auto per_redraw = PollMode::per_redraw;
constexpr auto c = ColorRule::step_color;
constexpr auto c_plus_16 = ColorRule::step_plus_16;

// Each caption fades in through the hues 32-45 and out down the greys to black.
// The handle takes the placeholder's ten cells, with four dots under its last four
// letters; the title gets its words underlined the same way.
constexpr std::array<CaptionFade, 12> title_fades = {
    fade(13, 6, "¿?¿¿¿?¿?¿? ¡S PRouD To PReSeNT:"_cp, hue_in, 2, per_redraw),
    fade_of({at(13, 6, "MoRaVeLuNe ¡S PRouD To PReSeNT:"_cp), at(14, 6, "      ····"_cp)}, grey_out, 2, per_redraw),
    fade(13, 11, "THe F¡RST 64K ¡NTRo"_cp, hue_in, 2, per_redraw),
    fade(13, 11, "THe F¡RST 64K ¡NTRo"_cp, grey_out, 2, per_redraw),
    fade(13, 10, "(aS FaR aS ¡ KNoW...)"_cp, hue_in, 2, per_redraw),
    fade(13, 10, "(aS FaR aS ¡ KNoW...)"_cp, grey_out, 2, per_redraw),
    fade(13, 13, "MaDe By a G¡RL!!!"_cp, hue_in, 2, per_redraw),
    fade(13, 13, "MaDe By a G¡RL!!!"_cp, grey_out, 2, per_redraw),
    fade(13, 13, "aND ¡T'S CaLLeD:"_cp, hue_in, 2, per_redraw),
    fade(13, 13, "aND ¡T'S CaLLeD:"_cp, grey_out, 2, per_redraw),
    fade(13, 15, "'1ST VeSPeRa'"_cp, hue_in, 2, per_redraw),
    fade_of({at(13, 15, "'1ST VeSPeRa'"_cp), at(14, 15, " ··· ·······"_cp)}, grey_out, 2, per_redraw),
};

constexpr std::array<StoryLine, 10> story_one_lines = {{
    {fade(13, 10, "TH¡S ¡S a L¡TTLe SToRY"_cp, grey_in, 2, per_redraw), 2},
    {fade(13, 14, "aBouT a G¡RL..."_cp, grey_in, 2, per_redraw), 2},
    {fade(13, 8, "(NoT THe CooL N¡RVaNa SoNG)"_cp, grey_in, 2, per_redraw), 2},
    {fade(13, 8, "SHe TRaVeLLeD a LoNG Way"_cp, grey_in, 2, per_redraw), 2},
    {fade(13, 4, "To eXPLoRe THe PReV¡ouSLy uNKNoWN"_cp, grey_in, 2, per_redraw), 2},
    {fade(13, 7, "SeCReTs oF CoMPuTeR PaRT¡eS"_cp, grey_in, 2, per_redraw), 2},
    {fade_of({at(13, 3, "(aND To K¡LL SoMeBoDy ¡N "_cp, c, no_line_end), then("DooM ]["_cp, c_plus_16, no_line_end),
              then(")"_cp, c, line_end)},
             grey_in, 2, per_redraw),
     2},
    {fade(13, 11, "So SHe WeNT To THe"_cp, grey_in, 2, per_redraw), 2},
    {fade(13, 13, "ULT¡MATE PaRTy"_cp, green_in, 2, per_redraw), 2},
    {fade(13, 16, "CaLLeD:"_cp, grey_in, 2, per_redraw), 0},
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
