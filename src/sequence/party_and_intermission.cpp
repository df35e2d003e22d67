// Scenes 5 and 6: the party screen with its wall and "95", and the second story.
#include <array>

#include "sequence/intro.hpp"
#include "sequence/tunes.hpp"

namespace vespera {
namespace {

using enum PollMode;
using enum ColorRule;

// A line of the second story: it fades in at row 13 up the greys, four redraws a
// color, and is then lifted two rows unless told otherwise.
constexpr StoryLine story_line(int column, Caption text, int scroll = 2) {
  return {fade(13, column, text, grey_in, 4, per_redraw), scroll};
}

// The "95" over the wall: each group is one color, each piece a cell and a caption.
struct FigurePiece {
  int color, row, column;
  Caption text;
};
constexpr std::array<FigurePiece, 16> figure_95 = {{
    {32, 10, 11, "*********"_cp},
    {32, 10, 21, "*********"_cp},
    {33, 11, 11, "*"_cp},
    {33, 11, 19, "*"_cp},
    {33, 11, 21, "*"_cp},
    {34, 12, 11, "*"_cp},
    {34, 12, 19, "*"_cp},
    {34, 12, 21, "*"_cp},
    {35, 13, 11, "*********"_cp},
    {35, 13, 21, "*********"_cp},
    {36, 14, 19, "*"_cp},
    {36, 14, 29, "*"_cp},
    {37, 15, 19, "*"_cp},
    {37, 15, 29, "*"_cp},
    {38, 16, 11, "*********"_cp},
    {38, 16, 21, "*********"_cp},
}};

constexpr std::array<StoryLine, 15> story_two_lines = {{
    story_line(3, "THeRe SHe MeT SoMe KeWL WuM¡ DuDeS"_cp),
    story_line(6, "oNe oF THeM TR¡eD To PuT a"_cp),
    story_line(7, "H¡DDeN 'aNT¡ BRaMSe' PaRT"_cp),
    story_line(9, "¡N TH¡S 64K ¡NTRo..."_cp),
    {fade_of({at(13, 6, "To eNTeR"_cp, step_color, no_line_end), then(" H¡DDen "_cp, mirror_47, no_line_end),
              then("MoDe, PReSS:"_cp, step_color, no_line_end)},
             grey_in, 4, per_redraw),
     2},
    story_line(11, "[Ctrl]+[Alt]+[Del]"_cp, 4),
    story_line(6, "¡ GueSS ¡ SHouLD SHuT uP NoW"_cp),
    story_line(4, "aND STaRT Do¡NG SoMeTH¡NG uSeFuL"_cp),
    story_line(3, "L¡Ke SHoW¡NG you FoLKS HoW a ReaL"_cp),
    story_line(11, "64K ¡NTRo ¡S MaDe..."_cp),
    story_line(5, "LeT'S See WHaT KuMBoL CaN Do..."_cp, 8),
    story_line(6, "PaRT uNo: 'CoNSeRVaT¡Ve M¡ND'"_cp),
    story_line(1, "(oR MayBe JuST: 'My F¡RST KuMBoL ¡NTRo')"_cp),
    story_line(1, "(aCTuaLLy My VERY F¡RST ¡NTRo, eVeR!!!)"_cp),
    story_line(3, "(¡ BeT You'Re NoT SuRPR¡ZeD... :))"_cp, 0),
}};

}  // namespace

void party_screen(Machine& m) {
  Screen& s = m.screen;
  m.player.play_music(tunes::jingle);
  // The wall: 120 words of 8 cells fill rows 1-24 from the print cursor's advance alone.
  s.move_cursor(1, 1);
  for (int i = 34; i <= 153; ++i) {
    s.set_text_color(i);
    check_escape(m);
    s.print_text("VORTEXA "_cp);
  }
  int color = -1;
  for (const FigurePiece& p : figure_95) {
    if (p.color != color) s.set_text_color(color = p.color);
    s.move_cursor(p.row, p.column);
    s.print_line(p.text);
  }
  m.player.play_music(tunes::jingle);
  m.system.pause_seconds(1);
  s.move_cursor(21, 6);
  s.set_text_color(2);
  s.print_line("(TH¡S ReM¡NDS Me oF a C=64...)"_cp);
  m.system.pause_seconds(1);
  // The scroll-out: every line end from row 25 scrolls the text area once.
  s.move_cursor(25);
  for (int i = 0; i < 25; ++i) {
    s.print_line(""_cp);
    check_escape(m);
  }
}

void story_two(Machine& m) { tell_story(m, story_two_lines); }

}  // namespace vespera
