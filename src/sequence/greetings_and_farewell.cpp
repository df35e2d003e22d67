// Scene 12: the closing lines, the arpeggio, the greetings and the farewell text.
#include <array>
#include <string_view>

#include "build_settings.hpp"
#include "sequence/intro.hpp"
#include "sequence/tunes.hpp"

namespace vespera {
namespace {

using enum PollMode;
using enum ColorRule;

constexpr CaptionFade greeting(int column, Caption text) {
  return fade_of({at(13, column, text, step_color, no_line_end)}, white_out, 4, per_redraw);
}

constexpr std::array<CaptionFade, 14> greetings = {
    greeting(12, "Qu¡CK GReeT¡NGS:"_cp),
    greeting(12, "My PSyCH¡aTR¡ST"_cp),
    greeting(18, "WuM¡"_cp),
    greeting(7, "ZaR¡ KRoMMeSuN (JouRNaL¡ST)"_cp),
    greeting(12, "JeHoWaHS W¡TNeSS"_cp),
    greeting(11, "'FRoNa GiLDe BuSKa'"_cp),
    greeting(14, "SHeLL STaT¡oN"_cp),
    greeting(17, "you!!!"_cp),
    greeting(15, "SaNTa CLauS"_cp),
    greeting(14, "DeNT¡ST (NoT!)"_cp),
    greeting(10, "CReaToRS oF CoMPuTeRS"_cp),
    greeting(13, "MoPPa (My CaT)"_cp),
    greeting(4, "aLL CoMPuTeR G¡RLS ¡N THe WoRLD!!"_cp),
    greeting(10, "aLL aT VoRTeXa '95!!!"_cp),
};

// The board line: 35 blanks, the board's name, " : " and its telephone number, a
// text fixed when the program is built. The build checks that the number fits the
// 26 cells the row has left.

struct BoardLine {
  std::array<char, 80> bytes{};
  std::size_t size = 0;
};

constexpr BoardLine make_board_line() {
  BoardLine line;
  auto append = [&](std::string_view part) {
    for (const char ch : part) line.bytes[line.size++] = ch;
  };
  for (int i = 0; i < 35; ++i) append(" ");
  append("VeLVeTy HaRBouRS"_cp);
  append(" : ");
  append(build::board_phone_number);
  return line;
}

constexpr BoardLine board_line = make_board_line();

}  // namespace

void greetings_and_farewell(Machine& m) {
  Screen& s = m.screen;
  s.set_text_color(14);
  s.move_cursor(10, 7);
  s.print_text("HoPe you eNJoyeD THe SToRy!!!"_cp);
  s.move_cursor(13, 8);
  s.print_text("(aND ¡F you D¡DN'T GeT ¡T,"_cp);
  s.move_cursor(14, 6);
  s.print_text(" THe G¡RL ¡N THe SToRy WaS Me!)"_cp);
  m.player.play_music(tunes::arpeggio);
  m.system.pause_seconds(1);
  for (const int row : {10, 13, 14}) {
    s.move_cursor(row, 1);
    s.print_line(Screen::blank_string(40));
  }
  for (const CaptionFade& f : greetings) fade_caption(m, f);
  s.set_text_color(15);
  m.system.pause_seconds(1);
  // The farewell, on the 80x25 text screen that stays on the console.
  s.set_text_mode(80, 25);
  s.set_text_color(1);
  s.print_line(""_cp);
  s.print_line("Bye!!!          HoPe you eNJoyeD ¡T!!!"_cp);
  s.set_text_color(3);
  s.print_line(""_cp);
  s.print_line("FoR THe LaTeST SCeNe ReLaTeD STuFF:"_cp);
  s.print_line(""_cp);
  s.print_line(Caption(board_line.bytes.data(), board_line.size));
  s.print_line(""_cp);
  s.set_text_color(7);
  m.system.exit_program();
}

}  // namespace vespera
